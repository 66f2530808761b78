/**
 * The service's voice for typed greetings and the demo's voicemail:
 * Debian's espeak-ng, German voice. It stands in for the service's own
 * speech back-end; a real one would answer with a WAV the same way.
 */
import { spawn } from 'node:child_process';

export const SPEECH_MAX_CHARS = 1000;
/** About ten minutes of speech at 22 kHz; anything longer is a runaway. */
const SPEECH_MAX_BYTES = 25 * 1024 * 1024;
const SPEECH_TIMEOUT_MS = 20_000;

/** The synthesiser is not installed or failed; the caller answers 503 rather than store nothing. */
export class SpeechUnavailable extends Error {}

export interface SpeechOptions {
  /** Program to run; tests point it at a missing one. */
  program?: string;
  voice?: string;
}

/**
 * espeak-ng writes WAV to a pipe it cannot seek back into, so its RIFF and
 * data sizes are placeholders (0x7ffff000). Players that trust them read past
 * the end, and our own WAV check refuses them: set both to what arrived.
 */
export function sealStreamedWav(bytes: Buffer): Buffer {
  if (bytes.length < 12 || bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE') {
    throw new SpeechUnavailable('Die Sprachausgabe lieferte keine WAV-Datei.');
  }
  const out = Buffer.from(bytes);
  let at = 12;
  while (at + 8 <= out.length) {
    const id = out.toString('latin1', at, at + 4);
    if (id === 'data') {
      const size = out.length - (at + 8);
      out.writeUInt32LE(size - (size % 2), at + 4);
      out.writeUInt32LE(out.length - 8, 4);
      return size % 2 ? out.subarray(0, out.length - 1) : out;
    }
    at += 8 + out.readUInt32LE(at + 4) + (out.readUInt32LE(at + 4) % 2);
  }
  throw new SpeechUnavailable('Die Sprachausgabe lieferte keine Audiodaten.');
}

/**
 * Speaks `text` into a 16-bit mono WAV (22 050 Hz). The text goes on standard
 * input, never through a shell or as an option, so nothing in it is taken
 * for a switch.
 */
export function speak(text: string, options: SpeechOptions = {}): Promise<Buffer> {
  const program = options.program ?? 'espeak-ng';
  if (text.length > SPEECH_MAX_CHARS) return Promise.reject(new RangeError(`text longer than ${SPEECH_MAX_CHARS} characters`));
  return new Promise((resolve, reject) => {
    const child = spawn(program, ['-v', options.voice ?? 'de', '-b', '1', '--stdout'], { stdio: ['pipe', 'pipe', 'pipe'] });
    // Our own timer rather than spawn's: that one outlives a program that never started.
    const timer = setTimeout(() => child.kill('SIGKILL'), SPEECH_TIMEOUT_MS);
    const chunks: Buffer[] = [];
    let size = 0;
    let errText = '';
    child.stdout.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > SPEECH_MAX_BYTES) child.kill('SIGKILL');
      else chunks.push(chunk);
    });
    child.stderr.on('data', (chunk: Buffer) => {
      if (errText.length < 2000) errText += chunk.toString('utf8');
    });
    child.on('error', (err: NodeJS.ErrnoException) => {
      clearTimeout(timer);
      reject(
        new SpeechUnavailable(
          err.code === 'ENOENT' ? `Sprachausgabe nicht installiert (${program} fehlt).` : `Sprachausgabe nicht startbar: ${err.message}`,
        ),
      );
    });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      if (code !== 0) {
        const why = signal ? `abgebrochen (${signal})` : `Fehler ${code}${errText ? `: ${errText.trim()}` : ''}`;
        reject(new SpeechUnavailable(`Sprachausgabe fehlgeschlagen: ${why}`));
        return;
      }
      try {
        resolve(sealStreamedWav(Buffer.concat(chunks)));
      } catch (err) {
        reject(err);
      }
    });
    // A synthesiser that exits early closes its input: that shows in 'close'.
    child.stdin.on('error', () => {});
    child.stdin.end(text, 'utf8');
  });
}

/** A short beep (22 050 Hz, 16-bit mono), for demo messages where no synthesiser is installed. */
export function toneWav(seconds = 1, hz = 440): Buffer {
  const rate = 22_050;
  const samples = Math.round(rate * seconds);
  const out = Buffer.alloc(44 + samples * 2);
  out.write('RIFF', 0, 'latin1');
  out.writeUInt32LE(out.length - 8, 4);
  out.write('WAVEfmt ', 8, 'latin1');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36, 'latin1');
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) out.writeInt16LE(Math.round(6000 * Math.sin((2 * Math.PI * hz * i) / rate)), 44 + i * 2);
  return out;
}

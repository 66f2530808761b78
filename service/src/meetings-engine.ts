/**
 * What the service reads from a meeting recording's bytes (the container
 * kind and, where the container says, the length) and the stand-in
 * back-end's meeting side. The stand-in has no speech recognition and no
 * language model: its transcript lists the speech passages it can measure
 * in a WAV file, its protocol names what the service knows of the meeting,
 * and every text says it is a stand-in.
 */
import { levelDb, type MeetingAudio, type MeetingFacts, type MeetingProtocol, type NoteEngine } from './notes.ts';
import { readWav } from './recordings.ts';

export interface AudioKind {
  mime: string;
  /** Shown in texts ("WebM"). */
  label: string;
}

const ascii = (b: Buffer, from: number, to: number) => b.toString('latin1', from, to);

/** The kind of a meeting recording by its first bytes; null for anything that is no sound container the recorders write. */
export function meetingAudioKind(b: Buffer): AudioKind | null {
  if (b.length >= 12 && ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 12) === 'WAVE') return { mime: 'audio/wav', label: 'WAV' };
  if (b.length >= 4 && ascii(b, 0, 4) === 'OggS') return { mime: 'audio/ogg', label: 'Ogg' };
  if (b.length >= 4 && b.readUInt32BE(0) === 0x1a45dfa3) return { mime: 'audio/webm', label: 'WebM' };
  if (b.length >= 12 && ascii(b, 4, 8) === 'ftyp') return { mime: 'audio/mp4', label: 'MP4' };
  return null;
}

/** Seconds of a WAV file's samples. */
function wavSeconds(b: Buffer): number | null {
  const w = readWav(b);
  if (!w || w.sampleRate === 0) return null;
  return w.dataBytes / (w.sampleRate * w.channels * (w.bitsPerSample / 8));
}

/** The movie header's duration of an ISO media file ("moov" → "mvhd"). */
function mp4Seconds(b: Buffer): number | null {
  const walk = (from: number, to: number, want: string): [number, number] | null => {
    let at = from;
    while (at + 8 <= to) {
      let size = b.readUInt32BE(at);
      let header = 8;
      if (size === 1) {
        if (at + 16 > to) return null;
        size = Number(b.readBigUInt64BE(at + 8));
        header = 16;
      } else if (size === 0) size = to - at;
      if (size < header) return null;
      if (ascii(b, at + 4, at + 8) === want) return [at + header, Math.min(at + size, to)];
      at += size;
    }
    return null;
  };
  const moov = walk(0, b.length, 'moov');
  const mvhd = moov && walk(moov[0], moov[1], 'mvhd');
  if (!mvhd) return null;
  const [at, end] = mvhd;
  const v1 = b[at] === 1;
  if (at + (v1 ? 32 : 20) > end) return null;
  const scale = b.readUInt32BE(at + (v1 ? 20 : 12));
  const duration = v1 ? Number(b.readBigUInt64BE(at + 24)) : b.readUInt32BE(at + 16);
  // A fragmented file (a browser's recorder) leaves it 0: unknown, not empty.
  return scale > 0 && duration > 0 ? duration / scale : null;
}

/** The last page's granule position of an Ogg Opus or Vorbis stream, in seconds. */
function oggSeconds(b: Buffer): number | null {
  const first = 27 + (b[26] ?? 0);
  let rate = 0;
  let skip = 0;
  if (ascii(b, first, first + 8) === 'OpusHead' && first + 12 <= b.length) {
    rate = 48_000;
    skip = b.readUInt16LE(first + 10);
  } else if (ascii(b, first + 1, first + 7) === 'vorbis' && first + 16 <= b.length) {
    rate = b.readUInt32LE(first + 12);
  }
  const last = b.lastIndexOf('OggS', b.length - 27, 'latin1');
  if (!rate || last < 0) return null;
  const granule = Number(b.readBigInt64LE(last + 6));
  return granule > skip ? (granule - skip) / rate : null;
}

/** An EBML size: its length in bytes and its value (-1 for "unknown"). */
function ebmlSize(b: Buffer, at: number): { len: number; value: number } | null {
  const first = b[at];
  if (!first) return null;
  const len = Math.clz32(first) - 23;
  if (at + len > b.length) return null;
  let value = first & (0xff >> len);
  let unknown = value === 0xff >> len;
  for (let i = 1; i < len; i++) {
    value = value * 256 + b[at + i]!;
    if (b[at + i] !== 0xff) unknown = false;
  }
  return { len, value: unknown ? -1 : value };
}

/** The time of the last block of the last cluster, in timecode units: a browser's recorder writes no duration. */
function lastBlockTime(b: Buffer): number | null {
  const cluster = b.lastIndexOf(Buffer.from([0x1f, 0x43, 0xb6, 0x75]));
  const size = cluster < 0 ? null : ebmlSize(b, cluster + 4);
  if (!size) return null;
  let at = cluster + 4 + size.len;
  const end = size.value < 0 ? b.length : Math.min(b.length, at + size.value);
  // A cluster begins with its timecode; anything else is no cluster but a payload that looks like one.
  if (b[at] !== 0xe7) return null;
  let base: number | null = null;
  let last = 0;
  while (at < end) {
    const idLen = Math.clz32(b[at] ?? 0) - 23;
    if (idLen < 1 || idLen > 4 || at + idLen > end) break;
    const id = b.readUIntBE(at, idLen);
    const sz = ebmlSize(b, at + idLen);
    if (!sz || sz.value < 0) break;
    at += idLen + sz.len;
    if (at + sz.value > end) break;
    if (id === 0xe7 && sz.value >= 1 && sz.value <= 6) base = b.readUIntBE(at, sz.value);
    if (id === 0xa3) {
      const track = ebmlSize(b, at);
      if (track && at + track.len + 2 <= end) last = Math.max(last, b.readInt16BE(at + track.len));
    }
    at += sz.value;
  }
  return base === null ? null : base + last;
}

/** The segment's duration when the writer put one in, else the time of its last block. */
function webmSeconds(b: Buffer): number | null {
  const head = b.subarray(0, Math.min(b.length, 64 * 1024));
  let scale = 1_000_000;
  const ts = head.indexOf(Buffer.from([0x2a, 0xd7, 0xb1]));
  if (ts >= 0 && ts + 4 < head.length) {
    const len = head[ts + 3]! & 0x0f;
    if ((head[ts + 3]! & 0xf0) === 0x80 && len >= 1 && len <= 4 && ts + 4 + len <= head.length) scale = head.readUIntBE(ts + 4, len);
  }
  for (let at = head.indexOf(Buffer.from([0x44, 0x89])); at >= 0; at = head.indexOf(Buffer.from([0x44, 0x89]), at + 1)) {
    const size = head[at + 2];
    if (size === 0x88 && at + 11 <= head.length) return (head.readDoubleBE(at + 3) * scale) / 1e9;
    if (size === 0x84 && at + 7 <= head.length) return (head.readFloatBE(at + 3) * scale) / 1e9;
  }
  const t = lastBlockTime(b);
  return t === null ? null : (t * scale) / 1e9;
}

/** The recording's length as its container states it; null when it does not. */
export function meetingAudioSeconds(b: Buffer, kind: AudioKind): number | null {
  const readers: Record<string, (b: Buffer) => number | null> = { 'audio/wav': wavSeconds, 'audio/mp4': mp4Seconds, 'audio/ogg': oggSeconds, 'audio/webm': webmSeconds };
  const s = readers[kind.mime]?.(b) ?? null;
  return s !== null && Number.isFinite(s) && s >= 0 ? s : null;
}

/** "m:ss" or "h:mm:ss", as transcript lines carry their time. */
export function transcriptClock(seconds: number): string {
  const s = Math.floor(seconds);
  const h = Math.floor(s / 3600);
  const mm = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(mm).padStart(2, '0')}:${ss}` : `${mm}:${ss}`;
}

const WINDOW_S = 0.25;
const SPEECH_DB = -45;
const JOIN_GAP_S = 1;
const MAX_PASSAGES = 300;

/** Passages louder than a quiet room in 16-bit PCM: [start, end, level dB], in seconds. */
export function speechPassages(wav: Buffer): [number, number, number][] {
  const w = readWav(wav);
  if (!w || w.bitsPerSample !== 16) return [];
  const frame = w.channels * 2;
  const step = Math.max(frame, Math.round(w.sampleRate * WINDOW_S) * frame);
  const out: [number, number, number][] = [];
  for (let at = 0; at < w.dataBytes && out.length <= MAX_PASSAGES; at += step) {
    const bytes = Math.min(step, w.dataBytes - at);
    const db = levelDb(wav, w.dataOffset + at, bytes - (bytes % 2));
    if (db < SPEECH_DB) continue;
    const start = at / frame / w.sampleRate;
    const end = (at + bytes) / frame / w.sampleRate;
    const last = out[out.length - 1];
    if (last && start - last[1] <= JOIN_GAP_S) {
      last[2] = Math.max(last[2], db);
      last[1] = end;
    } else out.push([start, end, db]);
  }
  return out.slice(0, MAX_PASSAGES);
}

export const STAND_IN_SPEAKER = 'Sprecher 1';
const NO_ASR = '[Stand-in ohne Spracherkennung]';
const NO_AI = '[Stand-in ohne KI]';
const DAY_MS = 86_400_000;

const mb = (n: number) => `${(n / (1024 * 1024)).toLocaleString('de-DE', { maximumFractionDigits: 1 })} MB`;

function germanTime(iso: string): string | null {
  const t = Date.parse(iso);
  if (Number.isNaN(t)) return null;
  return new Intl.DateTimeFormat('de-DE', { timeZone: 'Europe/Berlin', day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' }).format(t);
}

/** "YYYY-MM-DD" of a day in Berlin. */
function berlinDate(ms: number): string {
  return new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/Berlin', year: 'numeric', month: '2-digit', day: '2-digit' }).format(ms);
}

type MeetingSide = Required<Pick<NoteEngine, 'transcribeMeeting' | 'summarizeMeeting'>>;

/** The stand-in's meeting operations: what it can measure, said as such. */
export const standInMeetingEngine: MeetingSide = {
  transcribeMeeting: async (audio) => standInTranscript(audio),
  summarizeMeeting: async (transcript, m) => standInProtocol(transcript, m),
};

/** The stand-in's transcript: the speech passages it measures, none of the words. */
export function standInTranscript(audio: MeetingAudio): string {
  const kind = meetingAudioKind(audio.bytes);
  const length = audio.seconds === null ? 'Länge unbekannt' : `${transcriptClock(audio.seconds)} min`;
  const head = `${NO_ASR} Die Aufnahme (${kind?.label ?? 'Ton'}, ${length}, ${mb(audio.bytes.length)}) wurde gespeichert, aber nicht verschriftet: dieser Testdienst hat keine Spracherkennung angebunden.`;
  if (kind?.mime !== 'audio/wav') {
    return `${head}\n[0:00] ${STAND_IN_SPEAKER}: ${NO_ASR} Sprechpausen lassen sich nur in WAV-Aufnahmen messen; diese Aufnahme ist ${kind?.label ?? 'unbekannt'}.`;
  }
  const passages = speechPassages(audio.bytes);
  if (passages.length === 0) return `${head}\n[0:00] ${STAND_IN_SPEAKER}: ${NO_ASR} In der Aufnahme ist nichts lauter als ein stiller Raum.`;
  const lines = passages.map(
    ([start, end, db]) => `[${transcriptClock(start)}] ${STAND_IN_SPEAKER}: ${NO_ASR} Redebeitrag von ${Math.max(1, Math.round(end - start))} s (Pegel ${Math.round(db)} dBFS), nicht verschriftet.`,
  );
  return [head, ...lines].join('\n');
}

/** The stand-in's protocol: what the service knows of the meeting, said as such. */
export function standInProtocol(transcript: string, m: MeetingFacts): MeetingProtocol {
  const when = germanTime(m.startedAt);
  const passages = transcript.split('\n').filter((l) => /^\[\d{1,2}:\d{2}(?::\d{2})?\]\s/.test(l)).length;
  const who = m.teilnehmer.length ? ` ${m.teilnehmer.length} Teilnehmer: ${m.teilnehmer.join(', ')}.` : ' Keine Teilnehmer erfasst.';
  const missing = m.teilnehmer.filter((n) => !m.eingewilligt.some((e) => e.trim().toLowerCase() === n.trim().toLowerCase()));
  const start = Date.parse(m.startedAt);
  const base = Number.isNaN(start) ? Date.now() : start;
  const titel = m.titel || 'Besprechung';
  return {
    summary:
      `${NO_AI} Besprechung „${titel}“${when ? ` vom ${when} Uhr` : ''}, aufgenommen von ${m.recordedBy}.${who} ` +
      `Das Transkript zählt ${passages} Redebeiträge. Dieser Testdienst hat kein Sprachmodell angebunden; das Protokoll fasst nichts zusammen.`,
    action_items: [
      { title: `Protokoll „${titel}“ prüfen (Stand-in ohne KI)`, owner: m.recordedBy, due: berlinDate(base + 2 * DAY_MS) },
      ...missing.map((n) => ({ title: `Einwilligung von ${n} einholen`, owner: m.recordedBy, due: null })),
    ],
    privat: false,
    beschluesse: [`${NO_AI} Beschlüsse lassen sich ohne Sprachmodell nicht erkennen.`],
    offene_fragen: missing.length ? [`Einwilligung fehlt noch von: ${missing.join(', ')}`] : [`${NO_AI} Offene Fragen lassen sich ohne Sprachmodell nicht erkennen.`],
    termine: [{ title: `Folgetermin: ${titel} (Vorschlag des Stand-ins)`, start: new Date(base + 7 * DAY_MS).toISOString(), location: null }],
    teilnehmer: [],
  };
}

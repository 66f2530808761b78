// The user's tone and device choices in local storage, and what they mean
// for the calls: the microphone constraint and the call's output device.
import { readText, remove, writeText } from '../../core/storage';
import { DEFAULT_MELODY, melodyById } from './melodies';

export const RINGTONE_KEY = 'tavrin:ringtone';
export const RINGTONE_INTERN_KEY = 'tavrin:ringtone:intern';
/** Removed for the system default. */
export const AUDIO_RING_KEY = 'tavrin:audioRing';
/** Empty text for the default device. */
export const AUDIO_OUT_KEY = 'tavrin:audioOut';
/** Removed for the default microphone. */
export const AUDIO_IN_KEY = 'tavrin:audioIn';

export type RingtoneKind = 'extern' | 'intern';

/** The melody id that rings for this kind of caller; always one that exists. */
export function ringtoneFor(kind: RingtoneKind): string {
  const extern = readText(RINGTONE_KEY) ?? DEFAULT_MELODY;
  const stored = kind === 'intern' ? (readText(RINGTONE_INTERN_KEY) || extern) : extern;
  return melodyById(stored).id;
}

export function setRingtone(id: string, kind: RingtoneKind): void {
  writeText(kind === 'intern' ? RINGTONE_INTERN_KEY : RINGTONE_KEY, id);
}

export function ringDevice(): string | null {
  return readText(AUDIO_RING_KEY) || null;
}

export function storeRingDevice(id: string | null): void {
  if (id) writeText(AUDIO_RING_KEY, id);
  else remove(AUDIO_RING_KEY);
}

export function microphone(): string | null {
  return readText(AUDIO_IN_KEY) || null;
}

export function storeMicrophone(id: string | null): void {
  if (id) writeText(AUDIO_IN_KEY, id);
  else remove(AUDIO_IN_KEY);
}

/**
 * The audio constraint for a new call. The id is a wish, not `exact`: a
 * microphone unplugged since it was chosen then falls back to the default
 * one instead of failing the call.
 */
export function microphoneConstraint(): boolean | MediaTrackConstraints {
  const id = microphone();
  return id ? { deviceId: id } : true;
}

/** A media element as far as output selection goes (Chromium's `setSinkId`). */
export interface OutputElement {
  readonly sinkId?: string;
  setSinkId?(id: string): Promise<void>;
}

/** The stored call output; "" is the default device, null when never chosen. */
export function callOutput(): string | null {
  return readText(AUDIO_OUT_KEY);
}

async function selectOutput(el: OutputElement, id: string): Promise<void> {
  try {
    if (typeof el.setSinkId !== 'function' || (el.sinkId ?? '') === id) return;
    await el.setSinkId(id);
  } catch {
    // An unplugged or forbidden device: the element stays where it plays.
  }
}

/**
 * Puts the element on the chosen call output. A stored "" counts as a choice
 * too: an element reused from a call on another device goes back to the default.
 */
export async function applyCallOutput(el: OutputElement): Promise<void> {
  const id = callOutput();
  if (id === null) return;
  await selectOutput(el, id);
}

// The softphone's far-end element may live outside the document, where
// querySelectorAll cannot find it.
const registered = new Set<OutputElement>();

/** Lets a choice of call output reach an element outside the document; returns the unregistration. */
export function registerCallAudioElement(el: OutputElement): () => void {
  registered.add(el);
  return () => {
    registered.delete(el);
  };
}

/** Stores the call output and moves every audio element of the page to it at once. */
export async function chooseCallOutput(id: string, doc: Pick<Document, 'querySelectorAll'> | null = globalThis.document ?? null): Promise<void> {
  writeText(AUDIO_OUT_KEY, id);
  const elements = new Set<OutputElement>(registered);
  try {
    doc?.querySelectorAll('audio').forEach((el) => elements.add(el as OutputElement));
  } catch {
    // Without a document only the registered elements move.
  }
  await Promise.all([...elements].map((el) => selectOutput(el, id)));
}

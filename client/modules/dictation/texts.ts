// Every German text of the dictation page.

export const NAV_LABEL = 'Diktat';

export const LANGUAGES = [
  ['de-DE', 'Deutsch'],
  ['en-US', 'English'],
  ['fr-FR', 'Français'],
] as const;
export const MODELS = [
  ['none', 'Keines'],
  ['haiku', 'Schnell (Haiku)'],
  ['sonnet', 'Gründlich (Sonnet)'],
] as const;
export const ENGINES = [
  ['device', 'Gerät (live)'],
  ['server', 'Orvo-Server (Whisper)'],
] as const;

export const T = {
  unsupported: 'Dieser Browser kann weder Spracherkennung noch Aufnahme — Diktat ist hier nicht möglich.',
  micRefused: 'Kein Zugriff aufs Mikrofon.',
  nothingRecorded: 'Nichts aufgenommen.',
  nothingHeard: 'Nichts verstanden.',
  transferFailed: 'Übertragung fehlgeschlagen',
  improveFailed: 'Verbessern fehlgeschlagen',
  genericError: 'Fehler',
  transcribing: 'Wird auf dem Orvo-Server erkannt …',
  improving: 'KI verbessert den Text …',
  recordingServer: '● nimmt auf',
  recordingLive: '● live',
  emptyHint: 'Leertaste zum Starten · Strg+Enter kopiert',
  improved: 'verbessert · ',
  ready: (words: number) => `${words} Wörter · bereit`,
  words: (words: number) => ` · ${words} Wörter`,
  error: (text: string) => `Fehler: ${text}`,
  placeholderServer: 'Nimmt auf — der Text kommt, wenn du stoppst …',
  placeholderLive: 'Sprich los — Text erscheint live …',
  placeholderIdle: 'Mit Aufnahme starten oder hier tippen.',
  recordStart: 'Aufnahme starten (Leertaste)',
  recordStop: 'Stopp (Leertaste)',
  improve: '✳ Verbessern',
  improveNoModel: 'Erst ein KI-Modell wählen — Diktieren allein kostet nichts.',
  improveTitle: 'Satzzeichen und Schreibweise per KI setzen (kostenpflichtig)',
  undo: 'Rohtext zurückholen',
  copy: 'Kopieren',
  copied: 'Kopiert',
  copyAndClear: 'Kopieren und Feld leeren',
  clear: 'Feld leeren (ohne zu kopieren)',
  language: 'Sprache:',
  engine: 'Erkennung:',
  engineTitle:
    '„Gerät" erkennt live, schickt das Audio aber an Google. „Orvo-Server" nimmt auf und lässt unser eigenes Whisper transkribieren — Audio bleibt im Haus, dafür kein Live-Text.',
  model: 'Verbessern mit:',
  modelTitle: '„Keines" heißt: reines Diktat, keine KI-Kosten. Die Auswahl allein startet nichts — erst der Knopf „Verbessern".',
  autofix: 'Auto-Verbessern',
  autocopy: 'Auto-Kopie nach Stopp',
};

export const KEYS = {
  lang: 'tavrin:v2c:lang',
  autocopy: 'tavrin:v2c:autocopy',
  model: 'tavrin:v2c:model',
  autofix: 'tavrin:v2c:autofix',
  engine: 'tavrin:v2c:engine',
} as const;

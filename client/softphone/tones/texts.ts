// What the "Ton & Geräte" settings say.
export const AUDIO_TEXTS = {
  grant: 'Geräte freigeben & anzeigen',
  grantHint: 'Windows gibt die Gerätenamen erst nach einer einmaligen Mikrofon-Freigabe heraus.',
  ringOutput: 'Ausgabegerät zum Klingeln',
  ringOutputHint: 'Wo der Klingelton zu hören ist — z.B. Tischlautsprecher statt Headset.',
  ringOutputDefault: 'Systemstandard',
  ringOutputFixed:
    'Diese Version kann das Klingeln nicht auf ein eigenes Gerät legen — es läuft immer auf dem Systemstandard. Der Gesprächston lässt sich unabhängig davon einstellen.',
  callOutput: 'Audiogerät fürs Gespräch',
  callOutputHint: 'Wo du deinen Gesprächspartner hörst.',
  callOutputDefault: 'Standardgerät',
  microphone: 'Mikrofon',
  microphoneHint: 'Eingabegerät für Gespräche. Gilt ab dem nächsten Anruf.',
  microphoneDefault: 'Standardmikrofon',
  /** An output whose name the browser withholds. */
  outputFallback: 'Gerät',
  inputFallback: 'Mikrofon',
  ringtones: 'Klingeltöne',
  ringtonesHint: 'Getrennt für interne und externe Anrufe. Antippen spielt eine Vorschau.',
  intern: 'Intern',
  extern: 'Extern',
  melody: 'Melodie',
  preview: 'Vorhören',
  previewLabel: (name: string) => `Vorhören ${name}`,
  conferenceRoom: 'Konferenzraum',
  /** Without an own extension colleagues have nothing to dial: the sentence stops at the code. */
  conferenceHint: (ext: string) =>
    ext ? `Dein persönlicher Raum: ✱9 — Kollegen wählen ✱9${ext}, um beizutreten.` : 'Dein persönlicher Raum: ✱9.',
  enterConference: 'Konferenzraum betreten',
  conferenceName: 'Konferenz',
} as const;

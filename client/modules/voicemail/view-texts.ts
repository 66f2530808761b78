// The German texts of the mailbox view, which travel with the view's chunk;
// the navigation label is in texts.ts.

export const MAILBOX_TEXTS = {
  inbox: 'Posteingang',
  loading: ' (lädt…)',
  newCount: (n: number) => ` · ${n} neu`,
  noNew: 'Keine neuen Nachrichten.',
  heardHead: (open: boolean, n: number) => `${open ? '▾' : '▸'} Gehört (${n})`,
  loadError: (message: string) => `Posteingang nicht erreichbar: ${message}`,
  markHeard: 'Als gehört',
  remove: 'Löschen',
  unknown: 'Unbekannt',
} as const;

export const SLOT_TITLES: Record<string, string> = {
  unavail: 'Nicht erreichbar',
  busy: 'Besetzt',
  tempunavail: 'Vorübergehend',
  greet: 'Begrüßung',
};

/** Slots a typed greeting may take, and those a recording may take. */
export const TYPED_SLOTS = ['unavail', 'busy', 'tempunavail'] as const;
export const RECORDED_SLOTS = ['unavail', 'busy', 'greet'] as const;

export const GREETING_TEXTS = {
  section: 'Ansage aufnehmen oder tippen',
  noMailbox: 'Keine Sprachbox zugeordnet — zu diesem Zugang ist keine Nebenstelle hinterlegt.',
  error: (message: string) => `Fehler: ${message}`,
  // recorder
  startRecording: 'Aufnahme starten',
  stopRecording: (clock: string) => `■ Stopp (${clock})`,
  recording: '● Aufnahme…',
  emptyRecording: 'Aufnahme war leer.',
  activateNow: ' sofort aktivieren',
  upload: 'Hochladen',
  uploaded: (activated: boolean) => `Aufnahme hochgeladen${activated ? ' + aktiviert.' : '.'}`,
  micUnavailable: (message: string) => `Mikrofon nicht verfügbar: ${message}`,
  recordingTitle: 'Aufnahme',
  noAudioTrack: 'keine Audiospur',
  noAudioProcessing: 'keine Audioverarbeitung im Browser',
  noMediaDevices: 'keine Mediengeräte im Browser',
  slotLabel: 'Slot',
  // typed
  typedLabel: 'Neue Ansage tippen — wird mit deiner KI-Stimme synthetisiert',
  placeholder: (name: string | null) =>
    `„Guten Tag, Sie haben versucht, ${name ?? '…'} zu erreichen. …" — die Stimme spricht in deinem Namen, also in der dritten Person.`,
  suggest: 'Vorschlag einfügen',
  suggestTitle: 'Fertigen Text für diesen Slot einsetzen',
  save: 'Speichern',
  activate: 'Aktivieren',
  saved: (activated: boolean) => (activated ? 'Ansage gespeichert + aktiviert.' : 'Ansage gespeichert.'),
  typedTitle: 'Ansage',
  // cards
  list: 'Ansagen',
  listLoading: ' (lädt…)',
  none: 'Noch keine Ansagen gespeichert.',
  active: 'Aktiv',
  delivered: ' · ausgeliefert',
  waiting: ' · wartet',
  listen: 'Anhören',
} as const;

const CLOSING = 'Bitte hinterlassen Sie nach dem Signalton Ihren Namen und Ihre Rufnummer, Sie erhalten schnellstmöglich einen Rückruf.';

/** The ready-made text for a slot, spoken about the user in the third person. */
export function suggestedText(slot: string, userName: string | null | undefined): string {
  const name = userName?.trim() || 'uns';
  const opening = `Guten Tag, Sie haben versucht, ${name} zu erreichen. `;
  switch (slot) {
    case 'busy':
      return `${opening}Die Leitung ist gerade besetzt. ${CLOSING}`;
    case 'tempunavail':
      return `${opening}${name} ist vorübergehend nicht im Haus. Bitte hinterlassen Sie nach dem Signalton Ihren Namen und Ihre Rufnummer, Sie erhalten einen Rückruf, sobald es wieder möglich ist.`;
    default:
      return `${opening}Im Moment ist das leider nicht möglich. ${CLOSING}`;
  }
}

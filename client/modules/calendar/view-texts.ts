// Every German text the "Kalender" pane and its "Kalender wechseln" dialog show.
export const CALENDAR_TEXTS = {
  unavailableTitle: 'Kalender nicht verfügbar',
  unavailableText: 'Das Modul „Kalender" ist für diese Firma nicht freigeschaltet.',
  loadFailed: 'orvocal.js konnte nicht geladen werden',
  own: 'Mein Kalender',
  ownTitle: 'Der eigene Kalender',
  switchCalendar: 'Kalender wechseln',
  colleagueNote: (name: string) => `Kalender von ${name} — Einträge wirken direkt in dessen Kalender.`,
  search: 'Name oder E-Mail suchen …',
  starOn: 'Als Favorit merken',
  starOff: 'Aus den Favoriten entfernen',
  nobody: 'Niemand gefunden.',
  close: 'Schließen',
} as const;

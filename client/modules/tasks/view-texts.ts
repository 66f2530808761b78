// Every German text of the tasks view and its edit dialog; they travel with
// the view's chunk. The due labels are here too: the rules use them.
export const TASK_TEXTS = {
  unavailableTitle: 'Aufgaben nicht verfügbar',
  unavailableText: 'Das Modul „Aufgaben" ist für diese Firma nicht freigeschaltet.',
  loadFailed: 'Aufgaben konnten nicht geladen werden.',
  loading: 'Lädt …',
  emptyOpen: 'Nichts offen — alles erledigt.',
  emptyDone: 'Nichts erledigt.',
  // bar
  all: 'Alle',
  sharedList: 'Geteilte Liste',
  open: 'Offen',
  done: 'Erledigt',
  listsLabel: 'Listen',
  filterLabel: 'Anzeigen',
  // new task
  newTask: 'Neue Aufgabe …',
  dueTitle: 'Fällig am',
  allDay: 'Ganztägig',
  allDayTitle: 'Ganztägig — ohne Uhrzeit',
  forMe: 'Für mich',
  forWhom: (who: string) => `Für ${who}`,
  forWhomTitle: 'Für wen ist die Aufgabe?',
  stayInvolved: 'Ich bleibe beteiligt',
  stayInvolvedTitle: 'Ohne Haken siehst du die Aufgabe nach dem Anlegen nicht mehr',
  create: 'Anlegen',
  // rows
  complete: 'Erledigt',
  reopen: 'Wieder öffnen',
  noTitle: '(ohne Titel)',
  overdue: 'Überfällig · ',
  repeats: 'Wiederholt sich',
  sharedWith: (names: string) => `Geteilt mit ${names}`,
  shared: 'Geteilt',
  source: (what: string) => `Herkunft: ${what}`,
  sourceFallback: 'extern',
  remove: 'Löschen',
  confirmRemove: (title: string) => `Aufgabe „${title}" wirklich löschen?`,
  cancel: 'Abbrechen',
  // edit dialog
  editTitle: 'Aufgabe bearbeiten',
  title: 'Titel',
  notes: 'Notiz',
  due: 'Fällig',
  people: 'Personen',
  peopleHint: 'Die Aufgabe erscheint bei allen Ausgewählten — auch in deren Apple Erinnerungen. Jeder kann sie ändern und abhaken.',
  onlyYou: 'Nur bei dir.',
  save: 'Speichern',
} as const;

export const DUE_WORDS = { today: 'Heute', tomorrow: 'Morgen', yesterday: 'Gestern' } as const;

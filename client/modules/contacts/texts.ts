// Every German text of the address book's shared parts: the dial search, the
// number choice, the call card's contact button and the caller dossier (summary
// and drawer). The contact views keep theirs in views/texts.ts.

/** The address book's name in the navigation; the list view's heading too. */
export const NAV_LABEL = 'Kontakte';

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const DIAL_TEXTS = {
  placeholder: 'Name oder Nummer…',
  label: 'Name oder Nummer',
  hint: (text: string) => `Vorschläge — zum Wählen klicken. Hörer wählt „${text}".`,
  extension: (ext: string) => `Nebenstelle ${ext}`,
  suggestions: 'Vorschläge',
} as const;

export const CHOICE_TEXTS = {
  title: 'Rufnummer wählen',
  cancel: 'Abbrechen',
} as const;

/** The call card's button into the data sheet. */
export const CALL_CONTACT_TEXTS = {
  open: 'Kontakt',
  create: 'Anlegen',
} as const;

export const CONTEXT_TEXTS = {
  noNumber: 'keine Nummer',
  loadFailed: 'Laden fehlgeschlagen',
  open: 'Akte öffnen',
  openLarge: 'Im großen Fenster öffnen',
  orders: (n: number) => plural(n, 'Auftrag', 'Aufträge'),
  projects: (n: number) => plural(n, 'Projekt', 'Projekte'),
  calls: (n: number) => plural(n, 'Gespräch', 'Gespräche'),
  since: (monthYear: string) => `seit ${monthYear}`,
  last: (age: string) => `Zuletzt ${age}`,
  openPoints: (n: number) => `${plural(n, 'offener Punkt', 'offene Punkte')} aus früheren Gesprächen`,
  age: {
    today: 'heute',
    yesterday: 'gestern',
    days: (n: number) => `vor ${n} Tagen`,
    lastWeek: 'letzte Woche',
    weeks: (n: number) => `vor ${n} Wochen`,
    months: (n: number) => `vor ${n} Monaten`,
  },
} as const;

export const DOSSIER_TEXTS = {
  title: 'Anrufer-Akte',
  close: 'Schließen',
  reload: 'Neu laden',
  unknownCaller: 'Unbekannter Anrufer',
  loading: 'Akte wird geladen…',
  stats: {
    calls: (n: number) => plural(n, 'Gespräch', 'Gespräche'),
    missed: 'verpasst',
    openPoints: 'offene Punkte',
    since: 'seit',
  },
  tenant: {
    title: 'Mieter',
    property: 'Liegenschaft',
    unit: 'Einheit',
    mainTenant: ' · Hauptmieter',
    contract: 'Vertrag',
    caseFallback: (nr: string) => `Vorgang ${nr}`,
  },
  brenna: {
    title: 'brenna',
    unavailable: 'Zurzeit nicht erreichbar.',
    clients: 'Auftraggeber',
    orders: 'Aufträge',
    ordersTotal: (n: number) => `${n} gesamt`,
    orderFallback: (nr: string) => `Auftrag ${nr}`,
    objectFallback: 'Objekt',
    projectFallback: 'Projekt',
    openTasks: 'Offene Aufgaben',
  },
  erp: {
    title: 'ERP',
    unavailable: 'Zurzeit nicht angebunden.',
    customerFallback: 'Kunde',
    number: (nr: string) => `Nr. ${nr}`,
  },
  calls: {
    title: 'Letzte Gespräche',
    none: 'Noch kein Gespräch mit dieser Nummer aufgezeichnet.',
    today: (time: string) => `heute ${time}`,
    missed: 'verpasst',
    incoming: 'eingehend',
    outgoing: 'abgehend',
    minutes: (m: number, s: number) => `${m}:${String(s).padStart(2, '0')} min`,
    seconds: (s: number) => `${s} s`,
    forLine: (line: string) => `für ${line}`,
    answeredBy: (name: string) => `angenommen von ${name}`,
    openChip: (n: number) => `${n} offen`,
    recording: 'Aufnahme vorhanden',
    aiNote: 'KI-Notiz vorhanden',
    callback: 'Rückruf zugesagt',
    outcome: (o: string) => `Ergebnis: ${o}`,
    ownerCustomer: 'Kunde',
    ownerUs: 'Wir',
    due: (date: string) => ` · fällig ${date}`,
  },
  note: 'Notiz zum Kontakt',
} as const;

/** Call categories of the dossier's call rows; other values are shown as they stand. */
export const CALL_CATEGORIES: Readonly<Record<string, string>> = {
  auftrag: 'Auftrag',
  anfrage: 'Anfrage',
  reklamation: 'Reklamation',
  termin: 'Termin',
  lieferant: 'Lieferant',
  rechnung: 'Rechnung',
  sonstiges: 'Sonstiges',
};

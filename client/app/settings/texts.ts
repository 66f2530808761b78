// What the frame's own settings sections say: "Einrichtung", "Fenster &
// Ansicht" and "Version & Konto".
export const SETUP_TEXTS = {
  heading: 'Einmal einrichten',
  intro:
    'Was ein Arbeitsplatz einmal braucht, damit alles Weitere von selbst läuft. Alles hier wirkt sofort — nur für die Windows-Rückfragen brauchst du selbst einen Klick, die kann dir keine Anwendung abnehmen.',
  startupHeading: 'Mit Windows starten',
  startupIntro: 'Sonst ist das Tavrin nach dem Anmelden zu — und am Arbeitsplatz klingelt schlicht nichts, bis jemand daran denkt, es zu öffnen.',
  startupCheckbox: 'Orvo Tavrin beim Anmelden automatisch starten',
  startupWindow: 'Fenster öffnen',
  startupTray: 'Nur im Infobereich',
  startupTrayHint: 'Startet still neben der Uhr. Anrufe kommen trotzdem an; das Fenster holst du per Klick auf das Symbol im Infobereich.',
  startupWindowHint: 'Das Tavrin-Fenster geht nach dem Anmelden gleich auf.',
  startupOldHost:
    'Ob das Fenster dabei aufgeht oder das Tavrin still im Infobereich wartet, lässt sich ab Version 0.1.4 wählen — diese Installation ist noch älter. Das Update kommt von selbst.',
  telephonyHeading: 'Als Telefon-App festlegen',
  telephonyIntro:
    'Danach wählt ein Klick auf eine Rufnummer — in Outlook, im Browser, im ERP — direkt hier im Tavrin. Windows fragt dabei einmal nach; diese Bestätigung kann nur der angemeldete Nutzer selbst geben.',
  telephonyButton: 'Windows-Einstellungen öffnen',
} as const;

export const VIEW_TEXTS = {
  viewHeading: 'Ansicht',
  full: 'Voll',
  compact: 'Kompakt',
  mobile: 'Mobil',
  viewHint: 'Voll = Rail + Nebenstellen + Rufliste + Erreichbarkeits-Kacheln. Kompakt = schmales Telefonfenster.',
  sizesHeading: 'Fenstergröße (Desktop-App)',
  // Names for the fields, which show only their numbers.
  width: (mode: string) => `${mode}: Breite`,
  height: (mode: string) => `${mode}: Höhe`,
  current: 'aktuelle',
  currentTitle: 'Aktuelle Fenstergröße übernehmen',
  sizesHintHost: 'Wird mit „Fertig" übernommen — als einziger Punkt in diesem Fenster; alle Schalter wirken sofort.',
  sizesHintBrowser: 'Im Browser wirkungslos — nur in der Desktop-App.',
  startupPointerBefore: 'Ob das Tavrin mit Windows startet, steht unter ',
  startupPointerLink: 'Einrichtung',
  startupPointerAfter: '.',
} as const;

export const VERSION_TEXTS = {
  heading: 'Orvo Tavrin',
  uiBefore: 'Oberfläche ',
  uiDateBefore: ' (Stand ',
  uiDateAfter: ')',
  hostBefore: 'Desktop-App für Windows ',
  hostUnknown: 'älter als 0.1.3',
  browser: 'Im Browser geöffnet — ohne Desktop-App',
  refresh: 'Nach Update suchen',
  refreshBusy: '…',
  hint: 'Zwei Nummern, weil es zwei Teile sind: die Oberfläche kommt bei jedem Start frisch von unserem Server, die Desktop-App ist das installierte Programm und erneuert sich über den eingebauten Updater. Bei einer Rückfrage im Support bitte beide nennen.',
  extensionHeading: 'Meine Nebenstelle',
  publisherHeading: 'Herausgeber',
  imprint: 'Impressum',
  terms: 'Nutzungsbedingungen',
  usagePolicy: 'Nutzungsrichtlinien',
  privacy: 'Datenschutz',
} as const;

export const MOBILE_SETTINGS_TEXTS = {
  title: 'Einstellungen',
  done: 'Fertig',
} as const;

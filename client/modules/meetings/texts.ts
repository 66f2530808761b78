// Every German text the meetings view shows, in one place to review.

export const NAV_LABEL = 'Besprechungen';

export const STATUS_TEXTS: Record<string, string> = {
  neu: 'wird verarbeitet',
  transkribiert: 'wird ausgewertet',
  fertig: 'fertig',
  fehler: 'Fehler',
};

export const LIST_TEXTS = {
  untitled: 'Ohne Titel',
  offTitle: 'Besprechungen nicht verfügbar',
  offBody: 'Der Bereich „Besprechungen" ist für diese Firma nicht freigeschaltet.',
  loadError: 'Die Besprechungen konnten nicht geladen werden.',
  loadErrorEmpty: 'Besprechungen konnten nicht geladen werden.',
  retention: 'Aufnahmen bleiben nur so lange gespeichert, wie sie für das Protokoll gebraucht werden.',
  empty: 'Noch keine Besprechung aufgenommen.',
  emptyHint: '„Aufnehmen" drücken — das Tavrin schreibt mit und macht daraus ein Protokoll.',
  tasks: (n: number) => `${n} ${n === 1 ? 'Aufgabe' : 'Aufgaben'}`,
  failed: 'Fehler',
} as const;

export const DAY_TEXTS = { today: 'Heute', tomorrow: 'Morgen', yesterday: 'Gestern' } as const;

export const MONTHS = ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'];

export const LENGTH_TEXTS = {
  seconds: (n: number) => `${n} Sek.`,
  minutes: (n: number) => `${n} Min.`,
  hours: (h: number, m: number) => (m ? `${h} Std. ${m} Min.` : `${h} Std.`),
} as const;

export const START_TEXTS = {
  open: 'Aufnahme starten',
  title: 'Besprechung aufnehmen',
  hint: 'Die Aufnahme wird mitgeschrieben und zu einem Protokoll verarbeitet. Privates, das nebenbei zur Sprache kommt, lässt die Auswertung weg.',
  consent: 'Ich habe alle Anwesenden über die Aufnahme informiert und sie sind einverstanden.',
  consentNote: 'Den Nachweis je Person holst du nach dem Start über „Einwilligungen" — QR-Code zeigen, jeder bestätigt auf dem eigenen Telefon.',
  start: 'Aufnahme starten',
  starting: 'Startet …',
  cancel: 'Abbrechen',
  meetingTitle: (day: number, month: string, time: string) => `Besprechung ${day}. ${month}, ${time}`,
} as const;

export const RECORDER_TEXTS = {
  idleNote: 'Vor dem Start bestätigst du, dass alle Anwesenden einverstanden sind.',
  running: 'Aufnahme läuft',
  paused: 'Angehalten',
  subRunning: 'Alles wird mitgeschrieben.',
  subPaused: 'Es wird nichts aufgenommen.',
  pause: 'Pause',
  resume: 'Weiter',
  stop: 'Stopp',
  uploading: 'Lädt hoch …',
  consents: 'Einwilligungen einholen …',
  shellTooOld: 'Aufnehmen braucht eine neuere Version der OrvoRelay-App.',
  shellUnavailable: 'Aufnahme ist in dieser App nicht verfügbar.',
  startFailed: 'Die Aufnahme konnte nicht gestartet werden.',
  noBrowserRecorder: 'Dieser Browser kann nicht aufnehmen. Bitte Chrome, Edge oder Safari benutzen.',
  micRefused: 'Kein Zugriff auf das Mikrofon. Bitte in den Browser-Einstellungen erlauben.',
  noReason: 'kein näherer Grund bekannt.',
  resumeFailed: (why: string) => `Die Aufnahme konnte nicht fortgesetzt werden: ${why}`,
  pauseFailed: (stillRecording: boolean, why: string) =>
    `Die Aufnahme ließ sich NICHT anhalten${stillRecording ? ' — sie läuft weiter.' : '.'} ${why}`,
  empty: 'Es wurde nichts aufgenommen.',
  tooLarge: 'Die Aufnahme ist zu groß (mehr als 32 MB). Bitte in kürzeren Abschnitten aufnehmen.',
  uploadFailed: 'Die Aufnahme konnte nicht hochgeladen werden.',
  interrupted: 'Aufnahme wurde unterbrochen, z. B. durch einen Anruf',
  failed: (why: string) => `Die Aufnahme ist fehlgeschlagen: ${why}`,
} as const;

export const PICKER_TEXTS = {
  title: 'Wer ist dabei?',
  remove: (name: string) => `${name} entfernen`,
  field: 'Name suchen oder eintippen',
  colleague: 'Kollege',
  contact: 'Kontakt',
  addTyped: (name: string) => `„${name}" aufnehmen`,
  note: 'Freiwillig — die Aufnahme geht auch ohne. Mit der Liste lässt sich anschließend die Einwilligung je Person belegen und das Protokoll verteilen.',
} as const;

export const CONSENT_TEXTS = {
  title: 'Einwilligungen',
  loadError: 'Die Einwilligungen konnten nicht geladen werden.',
  intro: 'Diesen Code zeigen — jeder bestätigt auf dem eigenen Telefon. Die Seite nennt, was aufgenommen und wie lange es aufbewahrt wird.',
  qrAlt: 'QR-Code zur Einwilligungsseite',
  copy: 'Link kopieren',
  copied: 'Kopiert',
  version: (v: string) => `Stand · Fassung ${v}`,
  electronic: 'Selbst bestätigt',
  oral: 'Mündlich, zu Protokoll genommen',
  none: 'Noch keine Bestätigung',
  oralButton: 'Mündlich',
  oralBusy: 'Trägt ein …',
  oralFailed: 'Konnte nicht eingetragen werden.',
  nobody: 'Noch niemand auf der Liste. Unten ergänzen.',
  add: (n: number) => `${n} übernehmen`,
  addFailed: 'Konnte nicht hinzugefügt werden.',
  done: 'Fertig',
  errorTitle: 'Etwas ist schiefgegangen',
} as const;

export const DETAIL_TEXTS = {
  back: 'Alle Besprechungen',
  gone: 'Diese Besprechung gibt es nicht mehr.',
  loadError: 'Die Besprechung konnte nicht geladen werden.',
  errorTitle: 'Etwas ist schiefgegangen',
  processing: 'Wird verarbeitet …',
  processingNew: 'Die Aufnahme wird gerade mitgeschrieben. Das dauert je nach Länge ein paar Minuten.',
  processingTranscribed: 'Das Transkript steht, jetzt entsteht das Protokoll.',
  selfUpdating: 'Diese Ansicht aktualisiert sich von selbst.',
  failedTitle: 'Die Auswertung ist gescheitert',
  failedNoReason: 'Kein näherer Grund bekannt.',
  privateTitle: 'Kein Protokoll erstellt',
  privateBody: 'Das Gespräch war privat — es wurde bewusst nichts zusammengefasst.',
  protocol: 'Protokoll',
  decisions: 'Beschlüsse',
  questions: 'Offene Fragen',
  dates: 'Termine',
  dateUntitled: 'Termin',
  toCalendar: 'In den Kalender',
  entered: ' eingetragen',
  calendarFailed: 'Der Termin konnte nicht eingetragen werden.',
  participants: (n: number) => `Teilnehmer · ${n}`,
  consents: 'Einwilligungen',
  consentVersion: (v: string) => ` · Fassung ${v}`,
  noProof: 'Kein Nachweis',
  noRound: 'Für diese Besprechung wurde keine Runde erfasst.',
  mentioned: 'Im Gespräch genannt',
  tasks: (n: number) => `Aufgaben · ${n}`,
  noOwner: 'ohne Verantwortlichen',
  due: (date: string) => `bis ${date}`,
  toTasks: 'In meine Aufgaben',
  handedOver: ' übernommen',
  allToTasks: 'Alle übernehmen',
  tasksNote: 'Übernommene Aufgaben stehen im Postkorb unter „Telefon".',
  tasksFailed: 'Konnte nicht übernommen werden.',
  showTranscript: 'Transkript anzeigen',
  hideTranscript: 'Transkript ausblenden',
  titleAndSpeakers: 'Titel und Sprecher',
  playSample: 'Hörprobe anhören',
  stopSample: 'Hörprobe anhalten',
  save: 'Speichern',
  saving: 'Speichert …',
  saveFailed: 'Konnte nicht gespeichert werden.',
  summarize: 'Erneut auswerten',
  summarizing: 'Wertet aus …',
  summarizeFailed: 'Die Auswertung konnte nicht gestartet werden.',
  handingOver: 'Übernimmt …',
  entering: 'Trägt ein …',
  delete: 'Löschen',
  deleteTitle: 'Besprechung löschen?',
  deleteBody: 'Protokoll, Transkript und Aufnahme verschwinden endgültig. Bereits übernommene Aufgaben bleiben im Postkorb.',
  deleting: 'Löscht …',
  deleteFailed: 'Konnte nicht gelöscht werden.',
  audioDeleted: (date: string) => `Die Tonaufnahme wurde am ${date} gelöscht — Protokoll und Transkript bleiben.`,
} as const;

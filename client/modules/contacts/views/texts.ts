// Every German text of the contact list, the detail panel and the data sheet,
// together so that they can be reviewed in one place.
import { NAV_LABEL } from '../texts';

export const LIST_TEXTS = {
  title: NAV_LABEL,
  search: 'Kontakte, Firma, Nummer',
  call: 'Anrufen',
  /** Followed by the import page's address in parentheses. */
  empty: 'Keine Kontakte. Importiere vCards via Hub-Admin',
  noHits: 'Keine Treffer.',
  loading: 'Lädt…',
  more: (n: number) => `Weitere ${n} anzeigen`,
} as const;

export const PANEL_TEXTS = {
  back: 'Zurück',
  editTitle: 'Kontakt bearbeiten',
  call: 'Anrufen',
  mail: 'Mail',
  chat: 'WhatsApp',
  edit: 'Bearbeiten',
  recentCalls: 'Letzte Anrufe',
  note: 'Notiz',
  inbound: 'Eingehend',
  outbound: 'Ausgehend',
  missed: 'Verpasst',
} as const;

export const SHEET_TEXTS = {
  dialog: 'Kontakt-Datenblatt',
  back: 'Zurück',
  call: 'Anrufen',
  edit: 'Bearbeiten',
  cancel: 'Abbrechen',
  save: 'Speichern',
  create: 'Kontakt anlegen',
  busy: '…',
  block: 'Auf Sperrliste',
  unblock: 'Sperre aufheben',
  blockQuestion: (number: string) =>
    `${number} für die ganze Firma sperren?\n\nDie Telefonanlage nimmt Anrufe von dieser Nummer dann gar nicht mehr an — der Anrufer hört das Besetztzeichen.`,
  blockConfirm: 'Sperren',
  blockCancel: 'Abbrechen',
  loading: 'Lädt…',

  // errors
  loadFailed: 'Kontakt konnte nicht geladen werden.',
  assignFailed: 'Zuordnen fehlgeschlagen.',
  lookupFailed: 'Recherche fehlgeschlagen.',
  photoUploadFailed: 'Foto-Upload fehlgeschlagen.',
  photoDeleteFailed: 'Foto entfernen fehlgeschlagen.',
  noteFailed: 'KI-Notiz fehlgeschlagen.',
  createFailed: 'Anlegen fehlgeschlagen.',
  saveFailed: 'Speichern fehlgeschlagen.',
  blockFailed: 'Sperrliste konnte nicht geändert werden.',
  nameMissing: 'Bitte Vor-/Nachname oder eine Firma angeben.',
  notLoaded: 'Der Kontakt ist nicht vollständig geladen — bitte das Blatt neu öffnen. Es wurde nichts gespeichert.',

  // create and merge
  created: 'Kontakt angelegt',
  linkedCalls: (n: number) =>
    n === 1 ? ` — ${n} frühere Anruf wurde rückwirkend zugeordnet.` : ` — ${n} frühere Anrufe wurden rückwirkend zugeordnet.`,
  merged:
    'Zu dieser Rufnummer oder E-Mail gab es bereits einen Kontakt — die Angaben wurden mit dem vorhandenen Datensatz zusammengeführt. Bitte prüfen und speichern, damit auch Firma, Position und Notiz übernommen werden.',
  createHint:
    'Diese Rufnummer steht in keinem Kontakt. Unten neu anlegen — oder sie hier einem bestehenden Kontakt zuordnen. In beiden Fällen werden alle bisherigen Anrufe dieser Nummer rückwirkend zugeordnet.',

  // conflict banner: the first "nicht" is bold
  conflictBefore: 'Der Kontakt wurde zwischenzeitlich an anderer Stelle geändert — deine Eingaben wurden ',
  conflictBold: 'nicht',
  conflictAfter: ' gespeichert, damit die fremde Änderung nicht verloren geht.',
  conflictReload: 'Aktuellen Stand laden',
  conflictKeep: 'Eingaben behalten',
  conflictHint: '„Eingaben behalten" und erneut speichern überschreibt die fremde Änderung bewusst.',

  // assign to an existing contact
  assignTitle: 'Bestehendem Kontakt zuordnen',
  assignButton: 'Zuordnen',
  noHits: 'Keine Treffer.',
  none: '—',

  // photo
  photoAdd: 'Foto hinzufügen',
  photoChange: 'Foto ändern',
  photoRemove: 'Foto entfernen',
  photoTypes: 'image/jpeg,image/png,image/webp',

  // internet research (switched off)
  research: 'Im Internet recherchieren',
  researchButton: (number: string) => `${number} recherchieren`,
  researchHint: 'Vorerst abgeschaltet: rund 20 Cent je Aufruf bei mäßiger Trefferquote. Tipp: Nummer bei ChatGPT oder Google einwerfen.',

  // view-mode cards
  person: 'Person',
  firm: 'Firma',
  name: 'Name',
  company: 'Firma',
  position: 'Position',
  category: 'Kategorie',
  website: 'Website',
  birthday: 'Geburtstag',
  noMasterData: 'Keine Stammdaten hinterlegt — „Bearbeiten" ergänzt sie.',
  communication: 'Kommunikation',
  noCommunication: 'Keine Rufnummer und keine E-Mail hinterlegt.',
  addresses: 'Adressen',
  notes: 'Notizen',
  links: 'Verweise',
  linkOpen: (system: string) => `${system} öffnen`,
  linkWithoutUrl: 'Verknüpft, aber ohne hinterlegte Adresse',

  // dossier cards
  jobs: 'Aufträge',
  openTasks: (n: number) => `${n} offene Aufgabe(n)`,
  job: (id: string | number) => `Auftrag #${id}`,
  noJobs: 'Keine Aufträge zu diesem Kontakt.',
  documents: 'Dokumente',
  report: 'Bericht',
  measurement: 'Aufmaß',
  noDocuments: 'Keine Dokumente zu diesem Kontakt.',
  brennaNotSetUp: 'brenna ist für diese Firma nicht eingerichtet.',
  brennaUnreachableAt: (hhmm: string) => `brenna war um ${hhmm} nicht erreichbar.`,
  brennaUnreachable: 'brenna war nicht erreichbar.',
  brennaUnavailable: 'brenna ist nicht verfügbar.',
  retry: 'Erneut versuchen',

  // calls
  calls: 'Anrufe',
  noCalls: 'Noch keine Anrufe zu diesem Kontakt.',
  outbound: 'Ausgehend',
  missed: 'Verpasst',
  inbound: 'Eingehend',
  via: (line: string) => ` · über ${line}`,
  answeredBy: (name: string) => ` · angenommen von ${name}`,
  aiNote: '✦ KI-Notiz',
  aiNoteTitle: 'Transkribiert bei Bedarf und erstellt die KI-Quintessenz',

  // edit mode
  kind: 'Art',
  kindPerson: 'Person',
  kindOrganization: 'Firma',
  firstName: 'Vorname',
  lastName: 'Nachname',
  birthdayHint: 'Erscheint im Kalender unter „Geburtstage".',
  displayName: 'Anzeigename',
  displayNameHint: 'So erscheint der Kontakt in Rufliste und Adressbuch. Wird aus Name und Firma gebildet, solange hier nichts von Hand steht.',
  phones: 'Rufnummern',
  emails: 'E-Mail',
  addPhone: 'Rufnummer hinzufügen',
  addEmail: 'E-Mail hinzufügen',
  addAddress: 'Adresse hinzufügen',
  street: 'Straße und Hausnummer',
  zip: 'PLZ',
  city: 'Ort',
  country: 'Land',
  label: 'Bezeichnung',
  remove: 'Entfernen',
  notesPlaceholder: 'Was man zu diesem Kontakt wissen sollte…',
  number: 'Rufnummer',
  email: 'E-Mail',
} as const;

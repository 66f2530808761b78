// What the reachability controls and the routing settings say. The German
// texts are part of the behaviour; they are kept together here for review.
import type { ForwardType } from './api';

export const FORWARD_TYPES: readonly { id: ForwardType; label: string; short: string }[] = [
  { id: 'always', label: 'Immer', short: 'Immer' },
  { id: 'busy', label: 'Bei besetzt', short: 'Besetzt' },
  { id: 'noanswer', label: 'Bei Nichtannahme', short: 'Nichtannahme' },
];

/** An unknown type reads as "Immer". */
export function forwardTypeLabel(type: string): string {
  return FORWARD_TYPES.find((t) => t.id === type)?.label ?? 'Immer';
}

/** Target kinds in the order the target picker groups them. */
export const TARGET_KINDS: readonly { kind: string; label: string }[] = [
  { kind: 'operator', label: 'Zentrale' },
  { kind: 'extension', label: 'Kollegen' },
  { kind: 'ring_group', label: 'Rufgruppen' },
  { kind: 'queue', label: 'Warteschlangen' },
  { kind: 'announcement', label: 'Ansagen' },
  { kind: 'ai_secretariat', label: 'KI-Sekretariat' },
];

export const REACH_TEXTS = {
  loading: 'Lädt…',
  collapse: 'Leiste einklappen',
  expand: 'Leiste ausklappen',
  forwardsTile: 'Meine Umleitungen',
  editForwards: 'Umleitungen bearbeiten',
  notSaved: (typeLabel: string) => `${typeLabel} · nicht als Vorlage gespeichert`,
  noForwards: 'Noch keine Umleitung angelegt — mit dem Stift oben rechts definieren.',
  noForwardsShort: 'Noch keine Umleitung angelegt.',
  oneAlways: 'Es kann immer nur EINE „Immer"-Umleitung laufen — die andere schaltet sich beim Einschalten ab.',
  reachTile: 'Erreichbarkeit',
  dnd: 'Ruhe (nicht stören)',
  dndSub: 'Anrufer hören besetzt',
  ab: 'Anrufbeantworter',
  abSub: 'Nicht angenommene Anrufe auf die Mailbox',
  pr: 'Orvo Relay auf dem Handy',
  prSub: 'Die App klingelt mit — ohne Gesprächskosten',
  mob: 'Parallelruf aufs Handy (Mobilfunk)',
  mobCost: 'verursacht Gesprächskosten',
  mobSub: (masked: string | null) => (masked ? `Handy ${masked} · verursacht Gesprächskosten` : 'verursacht Gesprächskosten'),
  mobTitle: (masked: string | null) => `Parallelruf aufs Handy (Mobilfunk)${masked ? ` — Handy ${masked}` : ''} · verursacht Gesprächskosten`,
  clir: 'Rufnummer unterdrücken',
  clirSub: 'Angerufene sehen „anonym"',
  groupsTile: 'Meine Rufgruppen',
  noGroups: 'Du bist in keiner Rufgruppe.',
  groupNumber: (number: string) => `Nummer ${number}`,
  mobileNote: 'Neue Umleitungs-Vorlagen legst du in der Voll-Ansicht bzw. am Rechner an (Einstellungen → Umleitungen).',
  chipDnd: 'Ruhe',
  chipDndTitle: 'Nicht stören ist an',
  chipForward: (label: string) => `Umgeleitet → ${label}`,
  chipForwardShort: 'Umgeleitet',
  chipForwardTitle: (label: string) => `Alle Anrufe werden auf ${label} umgeleitet`,
  chipAnon: 'Anonym',
  chipAnonTitle: 'Deine Rufnummer wird unterdrückt',
  switchOff: 'Ausschalten',
  switchOffLabel: (text: string) => `${text} ausschalten`,
  /** Names of the reachability controls as a group (not shown). */
  chipsLabel: 'Zustand',
  railLabel: 'Erreichbarkeit',
} as const;

export const FORWARD_SETTINGS_TEXTS = {
  hint: 'Hier wird festgelegt. Ein- und ausgeschaltet wird im Hauptbildschirm — Kachel „Meine Umleitungen" bzw. der Chip in der Kopfleiste.',
  presets: 'Vordefinierte Umleitungen',
  presetsHint: 'Einmal festlegen, danach im Hauptbildschirm mit einem Klick schalten. Diese Vorlagen liegen auf diesem Gerät (noch nicht in deinem Konto).',
  none: 'Noch nichts angelegt.',
  line: (typeLabel: string, targetLabel: string) => `${typeLabel} → ${targetLabel}`,
  up: 'Nach oben',
  down: 'Nach unten',
  remove: 'Löschen',
  create: 'Neue Umleitung anlegen',
  namePlaceholder: 'Name, z.B. Mittag',
  nameLabel: 'Name',
  typeLabel: 'Art',
  targetLabel: 'Ziel',
  chooseTarget: '— Ziel wählen —',
  external: 'Externe Rufnummer …',
  externalLabel: 'Externe Rufnummer',
  externalPlaceholder: '004930123456789',
  add: 'Anlegen',
  defaultLabel: 'Umleitung',
  typesHint:
    '„Immer" leitet sofort um, es klingelt gar nicht erst. „Bei besetzt" und „Bei Nichtannahme" greifen nur im jeweiligen Fall und dürfen gleichzeitig laufen.',
  ringTime: 'Klingeldauer',
  ringTimeHint: 'Wie lange es bei dir klingelt, bevor „Bei Nichtannahme" greift.',
  ringTimeFailed: 'Konnte die Klingeldauer nicht laden (Backend/Nebenstelle prüfen).',
  seconds: 'Sekunden',
  save: 'Speichern',
  standard: 'Standard',
  ownValue: (n: number, def: number) => `Dein eigener Wert: ${n} Sekunden. „Standard" setzt ihn auf den Wert der Anlage (${def} s) zurück.`,
  systemValue: (def: number) => `Es gilt der Standard der Anlage: ${def} Sekunden.`,
  bounds: (min: number, max: number) => ` Erlaubt sind ${min}–${max} Sekunden. Gilt für alle deine Geräte.`,
  relayWarning:
    'Achtung: Solange „Orvo Relay auf dem Handy" an ist, braucht die App rund 5 Sekunden zum Aufwachen — unter 15 Sekunden klingelt es dort kaum noch mit. Für den Parallelruf über Mobilfunk gilt dasselbe (er startet bewusst ein paar Sekunden später, damit das Tischtelefon zuerst klingelt).',
  bob: 'Anklopfen',
  bobCheck: 'Bei laufendem Gespräch: besetzt melden statt anklopfen',
  bobFailed: 'Diese Funktion ist zurzeit nicht erreichbar — bitte später erneut versuchen.',
  bobHint:
    'An = ein zweiter Anrufer hört sofort besetzt (bzw. läuft in „Bei besetzt" bzw. auf den Anrufbeantworter). Aus = der zweite Anruf klopft an und kann angenommen werden. Wirkt nur, wenn deine Nebenstelle ein festes Gerät hat (Tavrin/Tischtelefon) — bei reinen Handy- oder Türsprech-Nebenstellen greift es nicht.',
} as const;

export const CLIP_TEXTS = {
  heading: 'Rufnummer signalisieren',
  intro: 'Was deine Gesprächspartner bei ausgehenden Anrufen sehen.',
  loading: 'Lädt…',
  standard: 'Standard (Anschluss-Nummer)',
  number: (e164: string, note?: string | null) => (note ? `${e164} · ${note}` : e164),
  anonymous: 'Nummer unterdrücken (anonym)',
  ownOnly: 'Wählbar sind die Durchwahlen deines Anschlusses — der Anbieter akzeptiert nur eigene Nummern.',
  oneCall:
    'Für einen einzelnen anonymen Anruf ✱31 direkt vor die Zielnummer setzen (z.B. ✱310301234567) — ohne zweiten Stern und ohne Leerzeichen. Das gilt nur für diesen einen Anruf.',
} as const;

export const RECORDING_TEXTS = {
  heading: 'Datenschutz in dieser Installation',
  lead: 'Gesprächsaufzeichnung:',
  modes: {
    all: 'Alle Gespräche werden aufgezeichnet.',
    inbound: 'Eingehende Gespräche werden aufgezeichnet.',
    outbound: 'Ausgehende Gespräche werden aufgezeichnet.',
  } as Readonly<Record<string, string>>,
  announced: ' Die Anrufer werden per Ansage informiert.',
  recordedHint:
    'Die Aufzeichnung bedarf der Einwilligung aller Gesprächsteilnehmer. Diese Einstellung wird von der Orvo Labs AG zentral für deine Firma verwaltet und kann hier nicht abgeschaltet werden. Mitschnitte lassen sich im Verlauf transkribieren und zusammenfassen.',
  notRecorded: 'Gesprächsaufzeichnung: läuft nicht dauerhaft mit.',
  notRecordedHint:
    'Aufgezeichnet wird nur, was du im Gespräch selbst über Aufnahme startest — und erst, nachdem du bestätigt hast, dass dein Gesprächspartner davon weiß. Der Mitschnitt lässt sich danach im Verlauf transkribieren und zusammenfassen.',
  privacyBefore:
    'Keine Analyse, keine Werbung, kein Tracking — weder eigene noch fremde. Auf diesem Rechner bleiben nur deine Ansichtseinstellungen und eine technische Protokolldatei (Telefonie und Headset) liegen; Gesprächsinhalte gehören nicht dazu. Wofür die Anlage KI einsetzt und wo Daten liegen, steht in der ',
  privacyLink: 'Datenschutzerklärung',
  privacyAfter: '.',
} as const;

// What the call manager says: the head, the panel, the colleagues' cards and
// the settings section. The scope table is the one list both the panel's
// switch and the settings read.
import { PRESENCE_TEXTS } from '../../core/presence/texts';
import type { CallScope } from '../../core/shell-settings';

export interface ScopeText {
  id: CallScope;
  short: string;
  label: string;
  hint: string;
}

export const CALL_SCOPES: readonly ScopeText[] = [
  { id: 'own', short: 'Nur meine', label: 'Nur meine Anrufe', hint: 'Ausschließlich eigene Gespräche.' },
  {
    id: 'team',
    short: '+ Heranholbare',
    label: 'Meine + übernehmbare',
    hint: 'Zusätzlich Rufgruppen-Anrufe, die bei mir nicht selbst klingeln — die kannst du heranholen.',
  },
  { id: 'all', short: 'Alles im Haus', label: 'Alles im Haus', hint: 'Jedes laufende und klingelnde Gespräch im Unternehmen (Zentralen-Blick).' },
];

export const scopeText = (id: CallScope): ScopeText => CALL_SCOPES.find((s) => s.id === id) ?? CALL_SCOPES[1]!;

export const CALL_MANAGER_TEXTS = {
  head: 'Call Manager',
  mute: 'Stummschalten',
  unmute: 'Stumm aus',
  hangup: 'Auflegen',
  /** The head's running time, for screen readers. */
  runningTime: 'Gesprächsdauer',
  title: 'Aktive Gespräche',
  scopeGroup: 'Angezeigte Anrufe',
  scopeTitle: (s: ScopeText) => `${s.label} — ${s.hint}`,
  bubble: 'Als Bubble anzeigen',
  collapse: 'Einklappen',
  emptyOwn: 'Aktuell keine eigenen Gespräche.',
  empty: 'Aktuell keine Gespräche.',
  switchTo: 'Zu diesem Gespräch wechseln (Makeln)',
  unknown: 'Unbekannt',
  noName: (ext: string) => `NST ${ext}`,
  ringing: (other: string) => `klingelt · ${other}`,
  talking: (other: string) => `spricht mit · ${other}`,
  ignore: 'Ignorieren',
  pickup: 'Heranholen',
  // The extension panel offers the same pickup: one wording for both.
  pickupTitle: PRESENCE_TEXTS.pickupTitle,
  pickupName: PRESENCE_TEXTS.pickupName,
  pickupHint: 'Heranholen übernimmt das Gespräch an dein Telefon; ein laufendes eigenes Gespräch wird dabei gehalten.',
} as const;

export const SCOPE_SETTINGS_TEXTS = {
  heading: 'Call Manager',
  intro:
    'Wessen Anrufe der Call Manager zeigt. Derselbe Schalter sitzt auch oben im Call Manager selbst — die Frage stellt sich meist mitten im Betrieb.',
  once:
    'Ein Anruf, der auch bei dir selbst klingelt oder läuft, erscheint immer nur einmal — als deine eigene Karte. Klingelt es in einer Rufgruppe, erzeugt die Anlage ein Klingeln pro Mitglied; die Kollegen-Karten dazu wären nur Doppelungen deiner eigenen.',
  doorcam: 'Bei Türanruf sofort großes Videobild zeigen',
  doorcamHint: 'Sonst erscheint erst eine kleine Vorschau in der Anruf-Pille, die sich per Klick vergrößern lässt.',
} as const;

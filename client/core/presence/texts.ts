// What presence says: the own status choices, the colleagues' line states and
// the extension panel's texts.

export type OwnStatus = 'available' | 'busy' | 'away' | 'offline';

export interface StatusChoice {
  id: OwnStatus;
  label: string;
  colour: string;
  note: string | null;
}

/** In the picker's order. */
export const STATUS_CHOICES: readonly StatusChoice[] = [
  { id: 'available', label: 'Verfügbar', colour: '#30d158', note: null },
  { id: 'busy', label: 'Beschäftigt', colour: '#ff9f0a', note: null },
  { id: 'away', label: 'Abwesend', colour: '#d8b14a', note: 'Automatisch bei Inaktivität.' },
  { id: 'offline', label: 'Feierabend', colour: '#8e8e93', note: null },
];

/** The colleagues' line states as the panel shows them. */
export const LINE_STATES = {
  free: { label: 'Frei', className: 'pres-free' },
  busy: { label: 'Im Gespräch', className: 'pres-busy' },
  ring: { label: 'Klingelt', className: 'pres-ring' },
  away: { label: 'Abwesend', className: 'pres-away' },
  wrap: { label: 'Nachbearbeitung', className: 'pres-wrap' },
  offline: { label: 'Offline', className: 'pres-offline' },
  dormant: { label: 'Frei (schläft)', className: 'pres-dormant' },
} as const;

export type LineState = keyof typeof LINE_STATES;

export const PRESENCE_TEXTS = {
  pillTitle: 'Status ändern',
  mobilePillTitle: 'Verfügbarkeit ändern',
  ownSection: 'Mein Status',
  ownSectionTitle: 'Eigener Status',
  transferHint: 'Gespräch aktiv — Favorit = weiterleiten',
  favourites: 'Favoriten',
  addFavourite: 'Favorit hinzufügen',
  editFavourites: 'Favoriten bearbeiten',
  removeFavourite: 'Aus Favoriten entfernen',
  searchPlaceholder: 'Name oder Nummer',
  noMatches: 'Keine Treffer.',
  noFavourites: 'Noch keine Favoriten — mit + hinzufügen.',
  extensions: 'Nebenstellen',
  noColleagues: 'Keine Nebenstellen geladen.',
  noState: '—',
  pickupTitle: (name: string) => `Anruf bei ${name} heranholen`,
  pickupName: (ext: string) => (ext ? `Heranholen ${ext}` : 'Heranholen'),
  tooltip: (name: string, label: string, transferring: boolean) => `${name} — ${label}${transferring ? ' · weiterleiten' : ''}`,
} as const;

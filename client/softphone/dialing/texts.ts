// What the dial field's switches and the dial pad say.
export const DIALING_TEXTS = {
  anonLabel: 'Nächsten Anruf anonym führen',
  anonOn: 'Anonym: an — nächster Anruf ohne Rufnummer (✱31). Klicken zum Ausschalten.',
  anonOff: 'Anonym: aus — Klicken, um den nächsten Anruf ohne Rufnummer zu führen (✱31).',
  lineSelect: 'Über welche Leitung ausgehende Anrufe gehen',
  lineStandard: 'Standard',
  internal: 'Nebenstelle ',
  internalFallback: ' · intern',
  dials: 'wählt: ',
  placeholder: '+49',
  call: 'Anrufen',
  delete: 'Löschen',
} as const;

// The German texts the first chunk carries: the navigation label, and the door
// camera and door opener that a call card shows. The "Kameras" pane's texts are
// in view-texts.ts, so that they travel with the pane.
export const NAV_LABEL = 'Kameras';

export const DOOR_TEXTS = {
  pictureText: 'Türkamera',
  badge: 'Tür',
  open: 'Tür öffnen',
  codeSent: 'Türcode gesendet',
  opening: 'Türöffner …',
  opened: 'Tür geöffnet',
  noOpener: 'Für diese Sprechstelle ist keine Türöffnung hinterlegt.',
  notYet: 'Türöffnung geht erst, wenn das Gespräch mit der Sprechstelle steht.',
  noAnswer: 'Sprechstelle antwortet nicht',
} as const;

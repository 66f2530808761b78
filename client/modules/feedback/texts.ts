// Every German text of the feedback button and dialog.
import type { FeedbackReport } from './api';

export type FeedbackType = FeedbackReport['typ'];

export const FEEDBACK_TEXTS = {
  button: 'Fehler melden',
  buttonTitle: 'Fehler melden / Wunsch äußern',
  title: 'Fehler melden / Wunsch äußern',
  close: 'Schließen',
  types: { bug: 'Fehler', feature: 'Wunsch', frage: 'Frage' } as Record<FeedbackType, string>,
  typesLabel: 'Art der Meldung',
  titleLabel: 'Kurz und knapp — worum geht es?',
  titlePlaceholder: (typ: FeedbackType) => (typ === 'feature' ? 'z.B. Rufliste nach Gruppe filtern' : 'z.B. Anrufliste lädt nicht nach'),
  descriptionLabel: 'Beschreibung (optional)',
  dictate: 'Diktieren — statt tippen einfach sprechen',
  dictateStop: 'Diktat beenden',
  listening: 'hört zu …',
  descriptionPlaceholder: 'Was hast du gemacht, was ist passiert, was hättest du erwartet?',
  attach: 'Screenshot des Fensters anhängen',
  previewAlt: 'Screenshot des Fensters',
  noPicture: 'Screenshot konnte nicht erstellt werden — die Meldung geht trotzdem raus.',
  cancel: 'Abbrechen',
  send: 'Absenden',
  sending: 'Sende…',
  sendFailed: 'Senden fehlgeschlagen',
  thanksBefore: 'Danke! Deine Meldung ist als Ticket ',
  thanksAfter: ' angelegt.',
  /** When the service gave no number: the sentence without it, not "angelegt" twice. */
  thanksNoNumber: 'Danke! Deine Meldung ist als Ticket angelegt.',
};

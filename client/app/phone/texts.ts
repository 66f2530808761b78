// What the page's own phone parts say: the dial field of the top bar and the "Telefon" tab.
export const PHONE_TEXTS = {
  dialLabel: 'Nummer wählen oder Kontakt suchen',
  dialTyped: 'Eingabe wählen',
} as const;

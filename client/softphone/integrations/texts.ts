// The German texts of the incoming-call notification setting, kept together for review.

export const NOTIFY_TEXTS = {
  heading: 'Hinweis bei eingehenden Anrufen',
  intro: 'Zeigt „wer ruft an" als Systemhinweis — auch wenn das Fenster im Hintergrund liegt oder das Tavrin im Infobereich wartet.',
  checkbox: 'Anrufe als Systemhinweis melden',
  warnings: {
    denied: 'Systemhinweise sind für das Tavrin blockiert. In Windows unter Einstellungen → System → Benachrichtigungen für „Orvo Tavrin" erlauben, danach hier erneut einschalten.',
    dismissed: 'Die Nachfrage wurde weggeklickt. Bitte noch einmal einschalten und „Zulassen" wählen.',
    unsupported: 'Diese Version der Desktop-App kann noch keine Systemhinweise anzeigen — das kommt mit dem nächsten Update. Bei einem Anruf holt sie das Fenster aber schon jetzt nach vorne.',
  },
  /** The pointer in "Mitteilungen", around the link to "Einrichtung". */
  pointerBefore: 'Der Systemhinweis bei eingehenden Anrufen steht unter ',
  pointerLink: 'Einrichtung',
  pointerAfter: ' — dort, wo man ihn beim Einrichten des Arbeitsplatzes braucht.',
} as const;

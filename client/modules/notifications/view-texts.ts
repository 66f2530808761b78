// Every German text the list and the device switches show; they travel with
// the view and the settings section, not in the first chunk.
export const LEVEL_TEXTS: Record<string, string> = {
  info: 'Information',
  warn: 'Warnung',
  warning: 'Warnung',
  alarm: 'Alarm',
  critical: 'Alarm',
  error: 'Störung',
};

export const JUST_NOW = 'gerade eben';
export const minutesAgo = (n: number) => `vor ${n} Min`;
export const hoursAgo = (n: number) => `vor ${n} Std`;
export const TODAY = 'Heute';
export const YESTERDAY = 'Gestern';

export const NO_TITLE = '(ohne Titel)';
export const LOADING = 'Lädt …';
export const EMPTY = 'Keine Meldungen. Hier landen Alarme und Hinweise aus dem Hub.';
export const LOAD_FAILED_TITLE = 'Meldungen nicht abrufbar';
export const LOAD_FAILED_TEXT = 'Der Verlauf konnte nicht geladen werden. Bitte später noch einmal versuchen.';

export const DEVICES_HEADING = 'Mitteilungen';
export const DEVICES_LOADING = 'Wird geladen …';
export const DEVICES_FAILED = 'Die Geräteliste ließ sich nicht laden.';
export const DEVICES_EMPTY_MOBILE = 'Noch kein Gerät für Mitteilungen angemeldet. Dieses Gerät meldet sich beim ersten Start selbst an.';
export const DEVICES_EMPTY_DESKTOP =
  'Noch kein Gerät für Mitteilungen angemeldet. OrvoRelay meldet sich beim ersten Start selbst an, Orvo Assist nach „Mehr → Benachrichtigungen".';
export const CHANNEL_LABELS = { whatsapp: 'WhatsApp-Nachrichten', chat: 'Nachrichten aus dem Orvo-Chat' } as const;
export const WHATSAPP_HINT =
  'WhatsApp-Nachrichten meldet dir WhatsApp selbst ohnehin schon — hier schaltest du die zusätzliche Meldung aus OrvoRelay bzw. Orvo Assist ab. Im Tavrin stehen die Nachrichten weiterhin drin, es klingelt nur nicht mehr doppelt.';
export const CHAT_HINT = 'Einzelne Unterhaltungen lassen sich unabhängig davon stummschalten — im Chat oben rechts über das Glockensymbol.';

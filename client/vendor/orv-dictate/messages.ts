// The texts a user sees for an engine's error codes.

export const DEFAULT_TITLE = 'Diktieren — statt tippen einfach sprechen';
export const LISTENING_HINT = 'hört zu …';
export const UNSUPPORTED = 'Spracheingabe wird von diesem Browser nicht unterstützt (z. B. Samsung Internet/Firefox). Bitte tippen.';

const BLOCKED = 'Mikrofon-Zugriff blockiert. Bitte in den Browser-/App-Einstellungen erlauben — oder einfach tippen.';

const MESSAGES: Record<string, string | null> = {
  'not-allowed': BLOCKED,
  'service-not-allowed': BLOCKED,
  network: 'Diktat-Dienst nicht erreichbar (Netzwerk). Bitte erneut versuchen oder tippen.',
  'no-speech': 'Nichts verstanden — bitte näher ans Mikro und noch einmal auf das Mikro-Symbol tippen.',
  'audio-capture': 'Kein Mikrofon gefunden.',
  // The user stopped it: nothing to say.
  aborted: null,
  'language-not-supported': 'Diktat-Sprache wird von diesem Browser nicht unterstützt.',
  server: 'Spracherkennung-Server nicht erreichbar. Bitte erneut versuchen oder tippen.',
  unsupported: UNSUPPORTED,
};

/** The message for an error code; null when there is nothing to tell. */
export function errorMessage(code: string | null | undefined): string | null {
  if (code && Object.prototype.hasOwnProperty.call(MESSAGES, code)) return MESSAGES[code]!;
  return `Diktat in diesem Browser nicht möglich (${code || 'unbekannt'}). Bitte tippen.`;
}

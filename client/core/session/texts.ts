// What the sign-in form, the QR scanner, the pairing code and the sign-out
// confirmation say.
export type SignInMode = 'password' | 'code-request' | 'code-enter';

export const SIGN_IN_TEXTS = {
  mark: 'Orvo',
  title: 'Tavrin-Login',
  subtitle: {
    password: 'Mit Email und Passwort anmelden.',
    'code-request': 'Anmeldecode per Email anfordern.',
    'code-enter': 'Code aus der Email eingeben.',
  } satisfies Record<SignInMode, string>,
  submit: {
    password: 'Anmelden',
    'code-request': 'Code schicken',
    'code-enter': 'Anmelden',
  } satisfies Record<SignInMode, string>,
  busy: 'bitte warten…',
  emailLabel: 'Email',
  emailPlaceholder: 'name@firma.de',
  passwordPlaceholder: 'Passwort',
  showPassword: 'Passwort anzeigen',
  hidePassword: 'Passwort verbergen',
  codeLabel: 'Anmeldecode',
  codePlaceholder: '123456',
  sentTo: (email: string) => `an ${email}`,
  toCodeRequest: 'Passwort vergessen? Code per Email anfordern',
  toPassword: 'Zurück zum Passwort-Login',
  resend: 'Keine Mail bekommen? Neuen Code schicken',
  delivered: 'Code wurde an deine Email geschickt. 15 Minuten gültig.',
  notDelivered: 'Code erzeugt. SMTP nicht aktiv — Server-Log zeigt ihn.',
  requestFailed: (message: string) => `Fehler: ${message || 'unbekannt'}`,
  passwordFailed: 'falsche Anmeldedaten',
  tooManyAttempts: 'Zu viele Fehlversuche. Bitte einen neuen Code anfordern.',
  codeWrong: 'Code stimmt nicht oder ist abgelaufen.',
  or: 'oder',
  scan: 'QR-Code scannen',
  scanHint: 'Code im Tavrin am Rechner: Einstellungen → Mein Handy',
  scannerLine: 'QR-Code aus dem Tavrin in den Rahmen halten.',
  cancel: 'Abbrechen',
  qrRejected: 'QR-Code ist abgelaufen oder schon benutzt. Am Rechner einen neuen erzeugen.',
  cameraDenied: 'Kamerazugriff wurde abgelehnt. In den Geräteeinstellungen für OrvoRelay erlauben.',
  noCamera: 'Keine Kamera gefunden.',
  cameraFailed: 'Kamera lässt sich nicht öffnen.',
} as const;

export const PAIRING_TEXTS = {
  heading: 'Handy koppeln',
  intro: 'OrvoRelay auf dem Handy öffnen, im Anmeldeschirm auf „QR-Code scannen" tippen und diesen Code abfilmen — dann ist das Handy angemeldet, ohne Passworttipperei.',
  show: 'QR-Code anzeigen',
  busy: 'einen Moment…',
  again: 'Neuen Code erzeugen',
  remaining: (seconds: number) => `Noch ${seconds} Sekunden gültig`,
  warning: 'Danach verfällt er von selbst. Nicht weitergeben und nicht abfotografieren lassen — wer den Code scannt, ist als du angemeldet.',
  failed: 'QR-Code konnte nicht erzeugt werden.',
  pictureAlt: 'QR-Code zum Anmelden des Handys',
} as const;

export const SIGN_OUT_TEXTS = {
  button: 'Abmelden',
  question: 'Von Orvo Tavrin abmelden?',
  confirm: 'Abmelden',
  cancel: 'Abbrechen',
} as const;

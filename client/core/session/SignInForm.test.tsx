import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { authApi } from '../api/session';
import { installFakeFetch, type FakeRoute } from '../testing/fake-fetch';
import type { QrDecoder, ScannerDeps } from './qr-scanner';
import { Session } from './session';
import { SignInForm } from './SignInForm';

const ME = { user: { id: 2, name: 'Anna Berger' } };

function setup(routes: Record<string, FakeRoute>, props: { qrOffered?: () => Promise<boolean>; scannerDeps?: ScannerDeps } = {}) {
  const f = installFakeFetch({ 'GET /api/me': { status: 401, body: { error: 'Nicht angemeldet oder Sitzung abgelaufen.' } }, ...routes });
  const session = new Session({ auth: authApi, location: { pathname: '/', search: '' }, replaceAddress: vi.fn() });
  render(<SignInForm session={session} qrOffered={props.qrOffered ?? (async () => false)} scannerDeps={props.scannerDeps} />);
  return { f, session };
}

const email = () => screen.getByLabelText('Email') as HTMLInputElement;
const password = () => screen.getByLabelText('Passwort') as HTMLInputElement;
const code = () => screen.getByLabelText('Anmeldecode') as HTMLInputElement;
const submit = () => document.querySelector<HTMLButtonElement>('button[type="submit"]')!;
const type = (el: HTMLInputElement, value: string) => fireEvent.input(el, { target: { value } });

describe('sign-in form, password', () => {
  it('shows the card, enables "Anmelden" only with an e-mail and a password, toggles the password\'s visibility', () => {
    setup({});
    expect(screen.getByRole('heading', { name: 'Tavrin-Login' })).toBeTruthy();
    expect(screen.getByText('Mit Email und Passwort anmelden.')).toBeTruthy();
    expect(submit().textContent).toBe('Anmelden');
    expect(submit().disabled).toBe(true);
    type(email(), '   ');
    type(password(), 'demo');
    expect(submit().disabled).toBe(true);
    type(email(), 'anna@demo.test');
    expect(submit().disabled).toBe(false);
    expect(password().type).toBe('password');
    fireEvent.click(screen.getByRole('button', { name: 'Passwort anzeigen' }));
    expect(password().type).toBe('text');
    fireEvent.click(screen.getByRole('button', { name: 'Passwort verbergen' }));
    expect(password().type).toBe('password');
  });

  it('busy until the session is loaded; sends the trimmed e-mail', async () => {
    let answerMe!: () => void;
    const { f, session } = setup({
      'POST /api/auth/login': { body: { ok: true } },
      'GET /api/me': () => new Promise((resolve) => (answerMe = () => resolve({ body: ME }))),
    });
    type(email(), ' anna@demo.test ');
    type(password(), 'demo');
    fireEvent.click(submit());
    await waitFor(() => expect(f.seen.map((r) => r.url)).toEqual(['/api/auth/login', '/api/me']));
    expect(submit().textContent).toBe('bitte warten…');
    expect(submit().disabled).toBe(true);
    expect(f.seen[0]!.body).toEqual({ email: 'anna@demo.test', password: 'demo' });
    answerMe();
    await waitFor(() => expect(session.state.get().me).toEqual(ME));
    expect(submit().textContent).toBe('Anmelden');
  });

  it.each<[string, FakeRoute, string]>([
    ['401 with the service\'s text', { status: 401, body: { error: 'falsche Anmeldedaten' } }, 'falsche Anmeldedaten'],
    ['401 without a body', { status: 401, body: '' }, 'Nicht angemeldet oder Sitzung abgelaufen.'],
    ['500 from a proxy', { status: 500, body: 'oops' }, 'Server-Fehler (HTTP 500).'],
    ['an error without a message', new Error(''), 'falsche Anmeldedaten'],
  ])('failure, %s', async (_name, route, text) => {
    setup({ 'POST /api/auth/login': route });
    type(email(), 'anna@demo.test');
    type(password(), 'falsch');
    fireEvent.click(submit());
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(submit().textContent).toBe('Anmelden');
  });
});

describe('sign-in form, e-mail code', () => {
  async function toCodeEntry(delivered: boolean, extra: Record<string, FakeRoute> = {}) {
    const t = setup({ 'POST /api/auth/request': { body: { ok: true, delivered } }, ...extra });
    type(email(), 'anna@demo.test');
    type(password(), 'x');
    fireEvent.click(submit());
    await screen.findByRole('alert');
    fireEvent.click(screen.getByRole('button', { name: 'Passwort vergessen? Code per Email anfordern' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Anmeldecode per Email anfordern.')).toBeTruthy();
    expect(screen.queryByLabelText('Passwort')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Code schicken' }));
    await screen.findByText('Code aus der Email eingeben.');
    return t;
  }

  it('without mail delivery: says the code is in the service log; the code field keeps digits only', async () => {
    const { f } = await toCodeEntry(false);
    expect(f.seen.find((r) => r.url === '/api/auth/request')!.body).toEqual({ email: 'anna@demo.test' });
    expect(screen.getByText('an anna@demo.test')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('Code erzeugt. SMTP nicht aktiv — Server-Log zeigt ihn.');
    expect(code().placeholder).toBe('123456');
    expect(code().autocomplete).toBe('one-time-code');
    type(code(), '12 34-5');
    expect(code().value).toBe('12345');
    expect(submit().disabled).toBe(true);
    type(code(), '12 34-56');
    expect(code().value).toBe('123456');
    expect(submit().disabled).toBe(false);
    type(code(), '1234567');
    expect(code().value).toBe('123456');
    type(code(), '12345a');
    expect(code().value).toBe('12345');
  });

  it('with mail delivery: says so', async () => {
    await toCodeEntry(true);
    expect(screen.getByRole('status').textContent).toBe('Code wurde an deine Email geschickt. 15 Minuten gültig.');
  });

  it.each<[string, FakeRoute, string]>([
    ['wrong code', { status: 401, body: { error: 'Code stimmt nicht oder ist abgelaufen.' } }, 'Code stimmt nicht oder ist abgelaufen.'],
    ['attempt limit by status', { status: 429, body: {} }, 'Zu viele Fehlversuche. Bitte einen neuen Code anfordern.'],
    ['attempt limit by text', { status: 429, body: { error: 'too_many_attempts' } }, 'Zu viele Fehlversuche. Bitte einen neuen Code anfordern.'],
    ['anything else', { status: 500, body: { error: 'Interner Fehler.' } }, 'Code stimmt nicht oder ist abgelaufen.'],
  ])('code refused, %s: the message and an empty field', async (_name, route, text) => {
    await toCodeEntry(false, { 'POST /api/auth/verify-code': route });
    type(code(), '654321');
    fireEvent.click(submit());
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(code().value).toBe('');
  });

  it('code accepted: signs in with e-mail and code', async () => {
    const { f, session } = await toCodeEntry(false, { 'POST /api/auth/verify-code': { body: { ok: true } } });
    f.routes['GET /api/me'] = { body: ME };
    type(code(), '654321');
    fireEvent.click(submit());
    await waitFor(() => expect(session.state.get().me).toEqual(ME));
    expect(f.seen.find((r) => r.url === '/api/auth/verify-code')!.body).toEqual({ email: 'anna@demo.test', code: '654321' });
  });

  it('"Neuen Code schicken" asks again; back to the password clears code and messages', async () => {
    const { f } = await toCodeEntry(false);
    type(code(), '111');
    fireEvent.click(screen.getByRole('button', { name: 'Keine Mail bekommen? Neuen Code schicken' }));
    await waitFor(() => expect(f.seen.filter((r) => r.url === '/api/auth/request')).toHaveLength(2));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Code erzeugt. SMTP nicht aktiv — Server-Log zeigt ihn.'));
    fireEvent.click(screen.getByRole('button', { name: 'Zurück zum Passwort-Login' }));
    expect(screen.getByText('Mit Email und Passwort anmelden.')).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Passwort vergessen? Code per Email anfordern' }));
    fireEvent.click(screen.getByRole('button', { name: 'Code schicken' }));
    await screen.findByText('Code aus der Email eingeben.');
    expect(code().value).toBe('');
  });

  it.each<[string, FakeRoute, string]>([
    ['with the service\'s text', { status: 429, body: { error: 'Zu viele Code-Anfragen, bitte später erneut versuchen.' } }, 'Fehler: Zu viele Code-Anfragen, bitte später erneut versuchen.'],
    ['without a message', new Error(''), 'Fehler: unbekannt'],
  ])('code request fails %s', async (_name, route, text) => {
    setup({ 'POST /api/auth/request': route });
    fireEvent.click(screen.getByRole('button', { name: 'Passwort vergessen? Code per Email anfordern' }));
    type(email(), 'anna@demo.test');
    fireEvent.click(submit());
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(screen.getByText('Anmeldecode per Email anfordern.')).toBeTruthy();
  });
});

describe('sign-in form, QR code', () => {
  const TOKEN = 'Qr_token-0123456789';

  function camera(texts: string[], fail?: DOMException): ScannerDeps {
    const decoder: QrDecoder = () => texts.shift() ?? null;
    return {
      getUserMedia: async () => {
        if (fail) throw fail;
        return { getTracks: () => [{ stop() {} }] } as unknown as MediaStream;
      },
      loadDecoder: async () => decoder,
      requestFrame: (cb) => setTimeout(cb, 0) as unknown as number,
      cancelFrame: (id) => clearTimeout(id),
    };
  }

  beforeEach(stubVideo);

  it('is not offered unless the device qualifies', async () => {
    setup({});
    await act(async () => undefined);
    expect(screen.queryByRole('button', { name: 'QR-Code scannen' })).toBeNull();
  });

  it('scans, signs in with the token, and the scanner goes away', async () => {
    const { f, session } = setup(
      { 'POST /api/auth/verify': { body: { ok: true } } },
      { qrOffered: async () => true, scannerDeps: camera(['nothing here', `https://hub.example/auth?token=${TOKEN}`]) },
    );
    expect(await screen.findByText('Code im Tavrin am Rechner: Einstellungen → Mein Handy')).toBeTruthy();
    expect(screen.getByText('oder')).toBeTruthy();
    f.routes['GET /api/me'] = { body: ME };
    fireEvent.click(screen.getByRole('button', { name: 'QR-Code scannen' }));
    expect(screen.getByText('QR-Code aus dem Tavrin in den Rahmen halten.')).toBeTruthy();
    await waitFor(() => expect(session.state.get().me).toEqual(ME));
    expect(f.seen.find((r) => r.url === '/api/auth/verify')!.body).toEqual({ token: TOKEN });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a used code: the message for it', async () => {
    setup({ 'POST /api/auth/verify': { status: 401, body: { error: 'Link oder QR-Code ist abgelaufen oder schon benutzt.' } } },
      { qrOffered: async () => true, scannerDeps: camera([TOKEN]) });
    fireEvent.click(await screen.findByRole('button', { name: 'QR-Code scannen' }));
    expect((await screen.findByRole('alert')).textContent).toBe('QR-Code ist abgelaufen oder schon benutzt. Am Rechner einen neuen erzeugen.');
  });

  it('camera refused: the message, no scanner', async () => {
    setup({}, { qrOffered: async () => true, scannerDeps: camera([], new DOMException('no', 'NotAllowedError')) });
    fireEvent.click(await screen.findByRole('button', { name: 'QR-Code scannen' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Kamerazugriff wurde abgelehnt. In den Geräteeinstellungen für OrvoRelay erlauben.');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('"Abbrechen" closes the scanner', async () => {
    setup({}, { qrOffered: async () => true, scannerDeps: camera([]) });
    fireEvent.click(await screen.findByRole('button', { name: 'QR-Code scannen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Abbrechen' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

// jsdom's video element cannot play; the scanner only needs play() to resolve and pixels to exist.
function stubVideo() {
  const proto = HTMLMediaElement.prototype as unknown as { play: () => Promise<void> };
  vi.spyOn(proto, 'play').mockImplementation(async () => undefined);
  Object.defineProperty(HTMLMediaElement.prototype, 'readyState', { configurable: true, get: () => 4 });
  Object.defineProperty(HTMLVideoElement.prototype, 'videoWidth', { configurable: true, get: () => 640 });
  Object.defineProperty(HTMLVideoElement.prototype, 'videoHeight', { configurable: true, get: () => 480 });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    () => ({ drawImage: () => undefined, getImageData: (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }) }) as never,
  );
}

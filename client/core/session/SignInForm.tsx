import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useStore } from '../store';
import { QrScanner, browserScannerDeps, qrSignInOffered, type ScannerDeps } from './qr-scanner';
import type { Session } from './session';
import { SignInForm as FormModel, canSubmit } from './sign-in-form';
import { SIGN_IN_TEXTS as T } from './texts';

export interface SignInFormProps {
  session: Session;
  /** Whether to offer the QR sign-in; by default: a camera on a touch device or in the companion app. */
  qrOffered?: () => Promise<boolean>;
  scannerDeps?: ScannerDeps;
}

function Eye({ open }: { open: boolean }) {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true">
      <path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
      {open ? null : <path d="M4 4l16 16" />}
    </svg>
  );
}

function ScannerView({ deps, onToken, onError, onCancel }: { deps: ScannerDeps; onToken: (t: string) => void; onError: (m: string) => void; onCancel: () => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    if (!video.current || !canvas.current) return;
    const scanner = new QrScanner(deps, video.current, canvas.current, { onToken, onError });
    void scanner.start();
    return () => scanner.stop();
  }, [deps, onToken, onError]);
  return (
    <div class="qr-scanner" role="dialog" aria-modal="true" aria-label={T.scan}>
      <video ref={video} class="qr-scanner-video" autoPlay muted playsInline />
      <canvas ref={canvas} hidden />
      <div class="qr-scanner-frame" aria-hidden="true" />
      <p class="qr-scanner-line">{T.scannerLine}</p>
      <button type="button" class="qr-scanner-cancel" onClick={onCancel}>
        {T.cancel}
      </button>
    </div>
  );
}

const offeredOnThisDevice = () => qrSignInOffered();

export function SignInForm({ session, qrOffered = offeredOnThisDevice, scannerDeps }: SignInFormProps) {
  const form = useMemo(() => new FormModel(session), [session]);
  const s = useStore(form.state);
  const [offerQr, setOfferQr] = useState(false);
  useEffect(() => {
    let live = true;
    qrOffered().then((yes) => live && setOfferQr(yes), () => undefined);
    return () => {
      live = false;
    };
  }, [qrOffered]);

  // Stable for the scanner's lifetime: a re-render must not restart the camera.
  const deps = useMemo(() => scannerDeps ?? browserScannerDeps(), [scannerDeps]);
  const onToken = useMemo(() => (token: string) => void form.scanned(token), [form]);
  const onScanError = useMemo(() => (message: string) => form.scanFailed(message), [form]);

  const submitLabel = s.busy ? T.busy : T.submit[s.mode];
  return (
    <main class="sign-in">
      <div class="sign-in-card">
        <div class="sign-in-mark" aria-hidden="true">
          {T.mark}
        </div>
        <h1 class="sign-in-title">{T.title}</h1>
        <p class="sign-in-subtitle">{T.subtitle[s.mode]}</p>
        <form
          class="sign-in-form"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            void form.submit();
          }}
        >
          {s.mode === 'code-enter' ? (
            <>
              <p class="sign-in-sent-to">{T.sentTo(s.email.trim())}</p>
              <input
                class="sign-in-code"
                name="code"
                aria-label={T.codeLabel}
                inputMode="numeric"
                autoComplete="one-time-code"
                placeholder={T.codePlaceholder}
                value={s.code}
                onInput={(e) => {
                  // Set the field itself: a filtered value equal to the last one would not re-render.
                  e.currentTarget.value = form.setCode(e.currentTarget.value);
                }}
              />
            </>
          ) : (
            <input
              type="email"
              name="email"
              aria-label={T.emailLabel}
              autoComplete="username"
              placeholder={T.emailPlaceholder}
              value={s.email}
              onInput={(e) => form.setEmail(e.currentTarget.value)}
            />
          )}
          {s.mode === 'password' ? (
            <div class="sign-in-password">
              <input
                type={s.showPassword ? 'text' : 'password'}
                name="password"
                aria-label={T.passwordPlaceholder}
                autoComplete="current-password"
                placeholder={T.passwordPlaceholder}
                value={s.password}
                onInput={(e) => form.setPassword(e.currentTarget.value)}
              />
              <button
                type="button"
                class="sign-in-eye"
                aria-label={s.showPassword ? T.hidePassword : T.showPassword}
                title={s.showPassword ? T.hidePassword : T.showPassword}
                onClick={() => form.toggleShowPassword()}
              >
                <Eye open={!s.showPassword} />
              </button>
            </div>
          ) : null}
          {s.error ? (
            <p class="sign-in-error" role="alert">
              {s.error}
            </p>
          ) : null}
          {s.info ? (
            <p class="sign-in-info" role="status">
              {s.info}
            </p>
          ) : null}
          <button type="submit" class="sign-in-submit" disabled={!canSubmit(s)}>
            {submitLabel}
          </button>
        </form>
        <div class="sign-in-links">
          {s.mode === 'password' ? (
            <button type="button" class="link" onClick={() => form.goTo('code-request')}>
              {T.toCodeRequest}
            </button>
          ) : null}
          {s.mode === 'code-enter' ? (
            <button type="button" class="link" disabled={s.busy} onClick={() => void form.requestCode()}>
              {T.resend}
            </button>
          ) : null}
          {s.mode !== 'password' ? (
            <button type="button" class="link" onClick={() => form.goTo('password')}>
              {T.toPassword}
            </button>
          ) : null}
        </div>
        {offerQr ? (
          <div class="sign-in-qr">
            <div class="sign-in-divider">
              <span>{T.or}</span>
            </div>
            <button type="button" class="sign-in-scan" disabled={s.busy} onClick={() => form.startScan()}>
              {T.scan}
            </button>
            <p class="sign-in-hint">{T.scanHint}</p>
          </div>
        ) : null}
      </div>
      {s.scanning ? (
        <ScannerView deps={deps} onToken={onToken} onError={onScanError} onCancel={() => form.cancelScan()} />
      ) : null}
    </main>
  );
}

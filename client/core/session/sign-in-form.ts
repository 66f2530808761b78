// The sign-in form's state and actions: three modes, one request at a time,
// the messages each outcome leaves behind.
import { createStore, type Store } from '../store';
import type { Session } from './session';
import { SIGN_IN_TEXTS as T, type SignInMode } from './texts';

export interface SignInFormState {
  mode: SignInMode;
  email: string;
  password: string;
  showPassword: boolean;
  code: string;
  busy: boolean;
  error: string | null;
  info: string | null;
  scanning: boolean;
}

const START: SignInFormState = {
  mode: 'password',
  email: '',
  password: '',
  showPassword: false,
  code: '',
  busy: false,
  error: null,
  info: null,
  scanning: false,
};

/** Digits only, at most six: pasted "12 34-56" becomes "123456". */
export function codeDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

export function canSubmit(s: SignInFormState): boolean {
  if (s.busy) return false;
  switch (s.mode) {
    case 'password':
      return s.email.trim() !== '' && s.password !== '';
    case 'code-request':
      return s.email.trim() !== '';
    case 'code-enter':
      return /^\d{6}$/.test(s.code);
  }
}

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : typeof e === 'string' ? e : '';
}

/** The service's attempt limit, whether it says so in its status or its text. */
export function isTooManyAttempts(message: string): boolean {
  return /429|too_many/i.test(message);
}

export type SessionActions = Pick<Session, 'loginPassword' | 'requestLink' | 'loginCode' | 'loginToken'>;

export class SignInForm {
  readonly state: Store<SignInFormState> = createStore<SignInFormState>(START);

  constructor(private readonly session: SessionActions) {}

  private patch(p: Partial<SignInFormState>): void {
    this.state.set({ ...this.state.get(), ...p });
  }

  setEmail(email: string): void {
    this.patch({ email });
  }

  setPassword(password: string): void {
    this.patch({ password });
  }

  toggleShowPassword(): void {
    this.patch({ showPassword: !this.state.get().showPassword });
  }

  /** Returns the filtered code. */
  setCode(text: string): string {
    const code = codeDigits(text);
    this.patch({ code });
    return code;
  }

  /** Every mode change clears the messages; back to the password the code goes too. */
  goTo(mode: SignInMode): void {
    if (this.state.get().busy) return;
    this.patch({ mode, error: null, info: null, ...(mode === 'password' ? { code: '' } : {}) });
  }

  async submit(): Promise<void> {
    const s = this.state.get();
    if (!canSubmit(s)) return;
    if (s.mode === 'password') await this.run(() => this.session.loginPassword(s.email.trim(), s.password), (e) => ({ error: messageOf(e) || T.passwordFailed }));
    else if (s.mode === 'code-request') await this.requestCode();
    else
      await this.run(
        () => this.session.loginCode(s.email.trim(), s.code),
        (e) => ({ error: isTooManyAttempts(messageOf(e)) ? T.tooManyAttempts : T.codeWrong, code: '' }),
      );
  }

  /** Also "Neuen Code schicken": the same request again. */
  async requestCode(): Promise<void> {
    const email = this.state.get().email.trim();
    if (!email || this.state.get().busy) return;
    this.patch({ busy: true, error: null, info: null });
    try {
      const answer = await this.session.requestLink(email);
      this.patch({ busy: false, mode: 'code-enter', error: null, info: answer?.delivered === true ? T.delivered : T.notDelivered });
    } catch (e) {
      this.patch({ busy: false, error: T.requestFailed(messageOf(e)) });
    }
  }

  startScan(): void {
    if (!this.state.get().busy) this.patch({ scanning: true, error: null, info: null });
  }

  cancelScan(): void {
    this.patch({ scanning: false });
  }

  /** The camera could not be used. */
  scanFailed(message: string): void {
    this.patch({ scanning: false, error: message });
  }

  async scanned(token: string): Promise<void> {
    this.patch({ scanning: false });
    await this.run(() => this.session.loginToken(token), () => ({ error: T.qrRejected }));
  }

  // The session load after a sign-in step is part of the step: busy until it is done.
  private async run(step: () => Promise<void>, failure: (e: unknown) => Partial<SignInFormState>): Promise<void> {
    this.patch({ busy: true, error: null, info: null });
    try {
      await step();
      this.patch({ busy: false });
    } catch (e) {
      this.patch({ busy: false, ...failure(e) });
    }
  }
}

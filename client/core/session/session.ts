// The signed-in session: started from an e-mail link or the session cookie,
// changed by the sign-in steps, ended by signing out.
import type { AuthApi, CodeRequestAnswer, SessionRecord } from '../api/session';
import { createStore, type Store } from '../store';

export interface SessionState {
  /** Only the first load counts; later reloads keep what is shown. */
  loading: boolean;
  me: SessionRecord | null;
}

export interface PageAddress {
  pathname: string;
  search: string;
}

export interface SessionDeps {
  auth: Pick<AuthApi, 'loadSession' | 'loginPassword' | 'requestCode' | 'loginCode' | 'loginToken' | 'logout'>;
  location: PageAddress;
  /** Replaces the page address without a new history entry. */
  replaceAddress(url: string): void;
}

/** The e-mail link's token when the page was opened on "/auth?token=…". */
export function linkToken(location: PageAddress): string | null {
  if (!location.pathname.startsWith('/auth')) return null;
  return new URLSearchParams(location.search).get('token');
}

function isSessionRecord(v: unknown): v is SessionRecord {
  return !!v && typeof v === 'object' && !!(v as { user?: unknown }).user && typeof (v as { user: unknown }).user === 'object';
}

export class Session {
  readonly state: Store<SessionState> = createStore<SessionState>({ loading: true, me: null });

  constructor(private readonly deps: SessionDeps) {}

  /** Redeems an e-mail link when the page was opened with one, then loads the session. */
  async start(): Promise<void> {
    const token = linkToken(this.deps.location);
    if (token !== null) {
      try {
        await this.deps.auth.loginToken(token);
      } catch {
        // A used or expired link just leads to the sign-in form.
      }
      this.deps.replaceAddress('/');
    }
    await this.reload();
  }

  /** Any failure means signed out; the form says nothing about it. */
  async reload(): Promise<SessionRecord | null> {
    let me: SessionRecord | null = null;
    try {
      const answer = await this.deps.auth.loadSession();
      me = isSessionRecord(answer) ? answer : null;
    } catch {
      me = null;
    }
    this.state.set({ loading: false, me });
    return me;
  }

  requestLink(email: string): Promise<CodeRequestAnswer> {
    return this.deps.auth.requestCode(email);
  }

  async loginPassword(email: string, password: string): Promise<void> {
    await this.deps.auth.loginPassword(email, password);
    await this.reload();
  }

  async loginCode(email: string, code: string): Promise<void> {
    await this.deps.auth.loginCode(email, code);
    await this.reload();
  }

  async loginToken(token: string): Promise<void> {
    await this.deps.auth.loginToken(token);
    await this.reload();
  }

  /** The service may be gone; the session record is dropped regardless. */
  async logout(): Promise<void> {
    try {
      await this.deps.auth.logout();
    } catch {
      /* ignored */
    }
    this.state.set({ loading: false, me: null });
  }
}

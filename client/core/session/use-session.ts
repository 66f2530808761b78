import { useMemo } from 'preact/hooks';
import type { CodeRequestAnswer, SessionRecord } from '../api/session';
import { useStore } from '../store';
import type { Session } from './session';

export interface SessionHook {
  loading: boolean;
  me: SessionRecord | null;
  requestLink(email: string): Promise<CodeRequestAnswer>;
  loginPassword(email: string, password: string): Promise<void>;
  loginCode(email: string, code: string): Promise<void>;
  loginToken(token: string): Promise<void>;
  logout(): Promise<void>;
  reload(): Promise<SessionRecord | null>;
}

export function useSession(session: Session): SessionHook {
  const { loading, me } = useStore(session.state);
  const actions = useMemo(
    () => ({
      requestLink: (email: string) => session.requestLink(email),
      loginPassword: (email: string, password: string) => session.loginPassword(email, password),
      loginCode: (email: string, code: string) => session.loginCode(email, code),
      loginToken: (token: string) => session.loginToken(token),
      logout: () => session.logout(),
      reload: () => session.reload(),
    }),
    [session],
  );
  return { loading, me, ...actions };
}

// The client inside the desktop host: launched through the shared harness's
// Session, ready once the client has rendered, and signed in through the
// service's API (the sign-in form has its own tests).
import { waitFor } from '../../../../tests/e2e/lib/proc.mjs';
import { signInThroughApi } from './service.mjs';

/** The client has rendered its root (sign-in form or main screen). */
export const CLIENT_RENDERED = '!!document.querySelector("#root main")';

/** A host of `session` showing the client from `serviceOrigin` (null: the embedded one), rendered. */
export function launchClientHost(session, options = {}) {
  return session.launchHost({ serviceOrigin: null, ready: CLIENT_RENDERED, ...options });
}

/** Signs the host's page in as `email` and reloads it; resolves once the main screen shows. */
export async function signInHost(host, email, password) {
  await signInThroughApi((expr) => host.evaluate(expr), email, password);
  await host.evaluate('window.__beforeSignIn = true; setTimeout(() => location.reload(), 0)');
  // Only the reloaded document lacks the mark.
  await waitFor(() => host.evaluate('!window.__beforeSignIn && !!document.querySelector(".main-screen .topbar")'),
    { timeoutMs: 20000, what: `${host.name}: the main screen after signing in` });
}

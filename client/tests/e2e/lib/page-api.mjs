// Requests of a signed-in page to the service's API, with the page's own
// session cookie: the way the tests set up state as that user.

/** Resolves with {status, body} of `method url` sent from the page of phone `p`. */
export function pageApi(p, method, url, body) {
  return p.page.evaluate(
    async ({ method, url, body }) => {
      const res = await fetch(url, {
        method,
        credentials: 'include',
        headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: res.status, body: await res.json() };
    },
    { method, url, body },
  );
}

// The sign-in token in a scanned QR code: a `token` parameter of a sign-in
// address, or a bare token.
const TOKEN = /^[A-Za-z0-9_-]{16,}$/;
const TOKEN_PARAM = /(?:^|[?&])token=([^&#]*)/;

export function extractQrToken(text: string): string | null {
  const param = TOKEN_PARAM.exec(text)?.[1];
  if (param !== undefined && TOKEN.test(param)) return param;
  return TOKEN.test(text) ? text : null;
}

// Build-time configuration from Vite's environment (VITE_* variables), with
// defaults. The service may override the SIP values per user (`/api/me`).
const env = import.meta.env as Record<string, string | undefined>;

function text(name: string, fallback: string): string {
  const v = env[name];
  return typeof v === 'string' && v.trim() ? v.trim() : fallback;
}

function list(name: string, fallback: string[]): string[] {
  const v = env[name];
  if (typeof v !== 'string' || !v.trim()) return fallback;
  return v.split(',').map((s) => s.trim()).filter(Boolean);
}

export const config = {
  /** The client's own version and build date, shown beside the host's version. */
  uiVersion: '0.27.0',
  buildDate: '2026-09-14',
  /** SIP over WebSocket; empty means the session record's `sip.wss_url` decides. */
  sipWssUrl: text('VITE_SIP_WSS_URL', ''),
  sipDomain: text('VITE_SIP_DOMAIN', 'sip.orv.example'),
  stunServers: list('VITE_STUN_SERVERS', ['stun:stun.orv.example:3478']),
  publisher: {
    company: text('VITE_PUBLISHER_COMPANY', 'ORV Kommunikation GmbH'),
    address: text('VITE_PUBLISHER_ADDRESS', 'Musterstraße 1, 10115 Berlin'),
    register: text('VITE_PUBLISHER_REGISTER', 'Amtsgericht Berlin-Charlottenburg, HRB 000000'),
    contact: text('VITE_PUBLISHER_CONTACT', 'kontakt@orv.example'),
  },
  links: {
    imprint: text('VITE_LINK_IMPRINT', 'https://orv.example/impressum'),
    terms: text('VITE_LINK_TERMS', 'https://orv.example/nutzungsbedingungen'),
    usagePolicy: text('VITE_LINK_USAGE_POLICY', 'https://orv.example/nutzungsrichtlinien'),
    privacy: text('VITE_LINK_PRIVACY', 'https://orv.example/datenschutz'),
    help: text('VITE_LINK_HELP', 'https://orv.example/hilfe'),
    /** The service's page where an administrator imports vCards; named when the address book is empty. */
    contactImport: text('VITE_LINK_CONTACT_IMPORT', 'https://hub.orv.example/admin/kontakte/import'),
    /** The messaging service's click-to-chat address; the number's digits (E.164 without "+") are appended. */
    clickToChat: text('VITE_LINK_CLICK_TO_CHAT', 'https://wa.me/'),
  },
} as const;

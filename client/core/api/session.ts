// Session record, module list and the sign-in endpoints.
import { apiRequest, authRequest } from './request';

export type Role = 'user' | 'tenant_admin' | 'orv_operator' | 'orv_admin';

export interface SessionUser {
  id: number;
  email?: string;
  name?: string;
  /** Known roles are `Role`; anything else counts as a plain user. */
  role?: Role | string;
  ext?: string | null;
  display_extension?: string | null;
  tenant_id?: number;
}

export interface SipAccount {
  username?: string | null;
  password?: string | null;
  domain?: string | null;
  wss_url?: string | null;
  display_extension?: string | null;
}

export interface NativeSipAccount {
  user?: string | null;
  pass?: string | null;
  domain?: string | null;
  port?: number | null;
}

export interface TenantInfo {
  id: number;
  name?: string;
  slug?: string;
}

/** GET /api/me for the signed-in user. */
export interface SessionRecord {
  user: SessionUser;
  /** Older place of `user.display_extension`. */
  display_extension?: string | null;
  tenant?: TenantInfo | null;
  sip?: SipAccount | null;
  native_sip?: NativeSipAccount | null;
}

export interface ModuleList {
  modules: string[];
}

export interface CodeRequestAnswer {
  /** False when the code went to the service log instead of a mail. */
  delivered?: boolean;
}

export interface PairingQr {
  /** Address of the picture. */
  qr: string;
  /** Seconds; 120 when absent. */
  expires_in?: number;
}

export interface DeviceRegistration {
  platform: string;
  app: string;
  app_version: string;
  device_id: string;
  push_token?: string;
  voip_token?: string;
}

export const sessionApi = {
  me: () => apiRequest<SessionRecord>('/api/me'),
  modules: () => apiRequest<ModuleList>('/api/modules'),
};

/** Sign-in requests: their failures carry the sign-in form's messages. */
export const authApi = {
  loadSession: () => authRequest<SessionRecord>('/api/me', { method: 'GET' }),
  loginPassword: (email: string, password: string) => authRequest('/api/auth/login', { body: { email, password } }),
  requestCode: (email: string) => authRequest<CodeRequestAnswer>('/api/auth/request', { body: { email } }),
  loginCode: (email: string, code: string) => authRequest('/api/auth/verify-code', { body: { email, code } }),
  /** The token of an e-mail link or of a pairing QR code. */
  loginToken: (token: string) => authRequest('/api/auth/verify', { body: { token } }),
  logout: () => authRequest('/api/auth/logout'),
  createPairingQr: () => authRequest<PairingQr>('/api/auth/qr'),
  registerDevice: (device: DeviceRegistration) => authRequest('/api/devices', { body: device }),
};

export type AuthApi = typeof authApi;

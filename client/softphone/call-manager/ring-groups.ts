// The user's ring groups as the call manager needs them: who is a member
// (their ringing calls can be picked up) and the pickup code. A failed or
// odd answer gives the defaults: no groups, code "**".
import { DEFAULT_PICKUP_CODE } from '../../core/presence/extension-panel';
import type { RingGroups } from './api';

export interface RingGroup {
  number: string;
  name: string;
  memberExts: readonly string[];
}

export interface RingGroupInfo {
  groups: readonly RingGroup[];
  /** Every member of any of the user's groups. */
  memberExts: readonly string[];
  pickupCode: string;
}

export const NO_RING_GROUPS: RingGroupInfo = { groups: [], memberExts: [], pickupCode: DEFAULT_PICKUP_CODE };

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string' && x !== '') : []);
const str = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

export function readRingGroups(raw: RingGroups | null | undefined): RingGroupInfo {
  if (!raw || typeof raw !== 'object') return NO_RING_GROUPS;
  const groups = (Array.isArray(raw.groups) ? raw.groups : []).flatMap((g): RingGroup[] => {
    if (!g || typeof g !== 'object') return [];
    const r = g as Record<string, unknown>;
    return [{ number: str(r['number']), name: str(r['name']) || str(r['number']), memberExts: strings(r['member_exts']) }];
  });
  const memberExts = [...new Set([...strings(raw.member_exts), ...groups.flatMap((g) => g.memberExts)])];
  const code = typeof raw.pickup_code === 'string' && raw.pickup_code ? raw.pickup_code : DEFAULT_PICKUP_CODE;
  return { groups, memberExts, pickupCode: code };
}

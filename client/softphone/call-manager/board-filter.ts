// Which colleagues' calls the call manager shows. A call that also rings or
// runs at the user's own phone is the user's own card already: the ring group
// creates one ringing leg per member, and a colleague talking to the user
// sees the user's number, so those copies are left out.
import type { ColleagueRecord } from '../../core/presence/api';
import type { CallScope } from '../../core/shell-settings';
import type { CallInfo } from '../call-table';
import type { BoardEntry, CallBoard } from './board';
import type { RingGroupInfo } from './ring-groups';
import { CALL_MANAGER_TEXTS as T } from './texts';

export interface BoardFilterInput {
  board: CallBoard;
  scope: CallScope;
  /** The user's own extension as digits ("" when none). */
  ownExtension: string;
  ownCalls: readonly Pick<CallInfo, 'peer'>[];
  ringGroups: RingGroupInfo;
  colleagues: readonly ColleagueRecord[];
}

export interface BoardItem {
  ext: string;
  /** What "Ignorieren" remembers: the extension with its ring channel, else with the start time. */
  key: string;
  name: string;
  /** For the avatar's colour; null when the colleague is not in the list. */
  colleagueId: string | number | null;
  /** A ringing call of a member of one of the user's ring groups: it can be picked up. */
  team: boolean;
  ringing: boolean;
  /** The user's groups the colleague belongs to (team entries only). */
  groupLine: string | null;
  status: string;
}

const digits = (text: string | null | undefined) => (text ?? '').replace(/\D/g, '');

/**
 * Extensions compare by their digits; one without digits only by its text.
 */
export function sameExtension(a: string, b: string): boolean {
  const da = digits(a);
  return da ? da === digits(b) : a !== '' && a === b;
}

/**
 * Two numbers are the same party when their last seven digits agree. A
 * number with fewer than seven digits (an extension) is compared whole: "101"
 * matches "101", but neither "2101" nor "+49 30 1234101". A number without
 * digits ("anonymous") matches nothing.
 */
export function sameParty(a: string, b: string): boolean {
  const ta = digits(a).slice(-7);
  return ta !== '' && ta === digits(b).slice(-7);
}

export function ignoreKey(ext: string, entry: Pick<BoardEntry, 'ringChannel' | 'since'>): string {
  return `${ext}|${entry.ringChannel || entry.since}`;
}

function statusText(entry: BoardEntry): string {
  const other = entry.otherName || entry.otherNumber || T.unknown;
  return entry.state === 'ringing' ? T.ringing(other) : T.talking(other);
}

export function filterBoard(input: BoardFilterInput): BoardItem[] {
  if (input.scope === 'own') return [];
  const own = input.ownExtension;
  const isOwn = (ext: string) => own !== '' && sameExtension(ext, own);
  const entries = Object.entries(input.board);
  const ownCallIds = new Set(entries.filter(([ext, e]) => isOwn(ext) && e.callId).map(([, e]) => e.callId));
  const ownParties = [own, ...input.ownCalls.map((c) => c.peer.user)].filter(Boolean);
  const { groups, memberExts } = input.ringGroups;

  const items = entries.flatMap(([ext, entry]): BoardItem[] => {
    if (isOwn(ext)) return [];
    if (entry.callId && ownCallIds.has(entry.callId)) return [];
    if (ownParties.some((p) => sameParty(entry.otherNumber, p))) return [];
    const ringing = entry.state === 'ringing';
    const team = ringing && memberExts.some((m) => sameExtension(m, ext));
    if (input.scope === 'team' && !team) return [];
    const colleague = input.colleagues.find((c) => c.ext === ext) ?? input.colleagues.find((c) => sameExtension(c.display_extension || c.ext, ext));
    const groupNames = team ? groups.filter((g) => g.memberExts.some((m) => sameExtension(m, ext))).map((g) => g.name) : [];
    return [
      {
        ext,
        key: ignoreKey(ext, entry),
        name: colleague?.name || T.noName(ext),
        colleagueId: colleague?.id ?? null,
        team,
        ringing,
        groupLine: groupNames.length > 0 ? groupNames.join(', ') : null,
        status: statusText(entry),
      },
    ];
  });
  // Ringing calls first (they can still be taken); otherwise the extensions' order, so cards do not jump.
  return items.sort((a, b) => Number(b.ringing) - Number(a.ringing) || a.ext.localeCompare(b.ext, 'de', { numeric: true }));
}

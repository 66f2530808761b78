// Both sides of a call transfer. Ours: blind (REFER to a number) and attended
// (REFER with Replaces to the consultation call); after the far end reports
// the first 2xx of the new call, our legs end with one BYE each. The other
// side: an INVITE with Replaces takes over the call it names.
import { sipTarget } from './dial-number';
import { InvalidTargetError, sameDialog, type CallSessionPort, type DialogId } from './call-session';
import type { CallPeer, CallRecord, CallTable } from './call-table';
import { referProgress } from './transfer-notify';

export const TRANSFER_ERRORS = {
  noCall: 'kein aktives Gespräch',
  noTarget: 'NST/Nummer fehlt',
  badTarget: 'ungültiges Ziel',
  callsMissing: 'Gespräche fehlen',
  consultNotConnected: 'Zielgespräch nicht verbunden',
} as const;

export interface TransferDeps<S> {
  table: CallTable<S>;
  log: Pick<Console, 'warn'>;
}

export class CallTransfers<S extends CallSessionPort> {
  constructor(private readonly deps: TransferDeps<S>) {}

  /**
   * Blind transfer: REFER to the number in `domain`; the call is ended with
   * one BYE once the far end reports the first 2xx of the new call.
   */
  async blind(id: string, target: string, domain: string): Promise<void> {
    const record = this.deps.table.get(id);
    if (!record || record.state !== 'established') throw new Error(TRANSFER_ERRORS.noCall);
    const to = sipTarget(target, domain);
    if (!to) throw new Error(TRANSFER_ERRORS.noTarget);
    const progress = referProgress(() => void this.byeAfterTransfer([id]));
    try {
      await record.session.refer(to, progress);
    } catch (e) {
      if (e instanceof InvalidTargetError) throw new Error(TRANSFER_ERRORS.badTarget);
      throw e;
    }
  }

  /**
   * Attended transfer: the held party is referred to the consultation call's
   * dialog (Replaces); after the first 2xx both our legs end.
   */
  async attended(heldId: string, consultId: string): Promise<void> {
    const held = this.deps.table.get(heldId);
    const consult = this.deps.table.get(consultId);
    if (!held || !consult) throw new Error(TRANSFER_ERRORS.callsMissing);
    if (consult.state !== 'established') throw new Error(TRANSFER_ERRORS.consultNotConnected);
    await held.session.refer(consult.session, referProgress(() => void this.byeAfterTransfer([heldId, consultId])));
  }

  private async byeAfterTransfer(ids: string[]): Promise<void> {
    for (const id of ids) {
      const record = this.deps.table.get(id);
      if (!record || record.state !== 'established') continue;
      try {
        await record.session.bye();
      } catch (e) {
        this.deps.log.warn('[SIP] BYE after transfer failed', id, e);
      }
    }
  }
}

export interface TakeOverDeps<S> extends TransferDeps<S> {
  publish(): void;
  /** Follows the session's phases for the call record given. */
  follow(record: CallRecord<S>): void;
  /** The far end may change during a transfer on its side. */
  watchPeer(id: string, session: S): void;
  /** Plays the call's far end on the page's audio element. */
  attachAudio(id: string): Promise<void>;
}

/**
 * The far end of an attended transfer: an INVITE that replaces one of our
 * calls takes that call over. The card keeps its place and timer and shows
 * the new party; the replaced dialog ends only once the new one stands.
 */
export class CallTakeOvers<S extends CallSessionPort> {
  /** Calls being taken over, with the session they replace. */
  private readonly replacing = new Map<string, S>();

  constructor(private readonly deps: TakeOverDeps<S>) {}

  /** Returns the id of the call taken over, or '' when the dialog is not ours. */
  begin(session: S, dialog: DialogId, peer: CallPeer): string {
    const { table } = this.deps;
    const target = table
      .all()
      .find((c) => c.state === 'established' && sameDialog(c.session.dialogId?.() ?? null, dialog));
    if (!target) {
      // Nothing of ours to replace: refuse it as RFC 3891 asks (481).
      session.reject(481).catch(() => undefined);
      return '';
    }
    const { id } = target;
    this.replacing.set(id, target.session);
    table.swapSession(id, session, peer);
    this.deps.follow({ ...target, session });
    this.deps.publish();
    void session.accept().catch((e: unknown) => {
      // The old call goes on as it was.
      this.deps.log.warn('[SIP] replacing call not accepted', id, e);
      this.replacing.delete(id);
      table.swapSession(id, target.session, target.peer);
      this.deps.publish();
    });
    return id;
  }

  /**
   * The new session of a call reached "Established". Returns true when that
   * finishes a take-over: the call then stays as it is in the table.
   */
  established(id: string): boolean {
    const old = this.replacing.get(id);
    if (!old) return false;
    this.replacing.delete(id);
    void this.finish(id, old);
    return true;
  }

  private async finish(id: string, old: S): Promise<void> {
    const { table } = this.deps;
    const record = table.get(id);
    if (!record) return;
    // The new session's microphone starts unmuted and unheld.
    table.update(id, { held: false, muted: false });
    this.deps.watchPeer(id, record.session);
    try {
      if (old.phase === 'Established') await old.bye();
    } catch (e) {
      this.deps.log.warn('[SIP] BYE of the replaced call failed', id, e);
    }
    await this.deps.attachAudio(id);
    this.deps.publish();
  }
}

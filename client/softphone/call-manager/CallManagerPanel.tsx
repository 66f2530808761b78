// The call manager's panel: the colleagues' calls the board filter lets
// through, then one slot per own call (the call card itself comes from the
// phone), with the scope switch and the way into the bubble.
import './call-manager.css';
import type { ComponentChildren } from 'preact';
import type { DialRequest } from '../../core/frame/module-descriptor';
import { useStore } from '../../core/store';
import type { CallInfo } from '../call-table';
import { BoardCard } from './BoardCard';
import type { CallManager } from './call-manager';
import { useSecondClock } from './clock';
import { Icon } from './icons';
import { CALL_MANAGER_TEXTS as T, CALL_SCOPES } from './texts';

export interface CallSlotOptions {
  /** The call the primary controls act on. */
  primary: boolean;
  /** The time for running times: it moves every second while a call is established or held. */
  now: number;
}

export interface CallManagerPanelProps {
  model: Pick<CallManager, 'state' | 'collapse' | 'setScope' | 'ignore'>;
  /** Pickup dials through the phone. */
  dial(target: DialRequest): void;
  renderCall(call: CallInfo, o: CallSlotOptions): ComponentChildren;
  /** Makes a held call the active one. */
  onSwitch(id: string): void;
  /** Given where the bubble exists (the desktop host). */
  onBubble?: () => void;
  id?: string;
}

/** A click that lands on a control belongs to the control, not to the slot around it. */
function onControl(e: MouseEvent): boolean {
  const target = e.target as Element | null;
  return !!target?.closest('button, a, input, select, textarea, label, [role="button"], [role="menu"], [role="menuitem"], [contenteditable="true"]');
}

export function CallManagerPanel({ model, dial, renderCall, onSwitch, onBubble, id }: CallManagerPanelProps) {
  const s = useStore(model.state);
  const now = useSecondClock(s.calls.some((c) => c.state === 'established' || c.held));
  if (!s.open) return null;
  const titleId = `${id ?? 'call-manager'}-title`;
  return (
    <section class="cm-panel" id={id} aria-labelledby={titleId}>
      <header class="cm-panel-head">
        <h2 id={titleId} class="cm-panel-title">
          {T.title} <span class="cm-count">{s.badge}</span>
        </h2>
        <div class="cm-scopes" role="group" aria-label={T.scopeGroup}>
          {CALL_SCOPES.map((scope) => (
            <button
              key={scope.id}
              type="button"
              class="cm-scope"
              aria-pressed={s.scope === scope.id}
              aria-label={scope.short}
              title={T.scopeTitle(scope)}
              onClick={() => model.setScope(scope.id)}
            >
              <Icon name={scope.id} />
            </button>
          ))}
        </div>
        {onBubble && s.calls.length > 0 ? (
          <button type="button" class="cm-panel-bubble" onClick={onBubble}>
            {T.bubble}
          </button>
        ) : null}
        <button type="button" class="cm-panel-collapse" onClick={() => model.collapse()}>
          {T.collapse}
        </button>
      </header>
      {s.emptyText ? <p class="cm-empty">{s.emptyText}</p> : null}
      {s.items.length > 0 ? (
        <ul class="cm-board">
          {s.items.map((item) => (
            <BoardCard key={item.key} item={item} dial={dial} onIgnore={(key) => model.ignore(key)} />
          ))}
        </ul>
      ) : null}
      {s.calls.length > 0 ? (
        <ul class="call-list">
          {s.calls.map((call) => {
            const primary = call.id === s.primaryId;
            // The held card's own "Fortsetzen" does the same for the keyboard; the slot is a larger target for the mouse.
            const switchable = call.held;
            return (
              <li
                key={call.id}
                class={`cm-slot call-row${primary ? ' cm-slot-primary' : ''}${switchable ? ' cm-slot-held' : ''}`}
                title={switchable ? T.switchTo : undefined}
                data-call-id={call.id}
                data-state={call.state}
                data-direction={call.direction}
                data-held={String(call.held)}
                data-muted={String(call.muted)}
                onClick={switchable ? (e) => !onControl(e) && onSwitch(call.id) : undefined}
              >
                {renderCall(call, { primary, now })}
              </li>
            );
          })}
        </ul>
      ) : null}
    </section>
  );
}

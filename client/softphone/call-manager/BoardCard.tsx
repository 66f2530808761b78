// One colleague's call on the call manager's board. A ringing call of a ring
// group member can be taken over ("Heranholen") or put out of sight.
import { useId } from 'preact/hooks';
import { Avatar } from '../../core/components/Avatar';
import type { DialRequest } from '../../core/frame/module-descriptor';
import type { CallManagerItem } from './call-manager';
import { CALL_MANAGER_TEXTS as T } from './texts';

export interface BoardCardProps {
  item: CallManagerItem;
  dial(target: DialRequest): void;
  onIgnore(key: string): void;
}

export function BoardCard({ item, dial, onIgnore }: BoardCardProps) {
  const hintId = useId();
  const pickup = item.pickup;
  return (
    <li class={`cm-card${item.ringing ? ' cm-card-ringing' : ''}`}>
      <Avatar name={item.name} colourKey={item.colleagueId} size={32} />
      <div class="cm-card-body">
        <div class="cm-card-name">{item.name}</div>
        {item.team && item.groupLine ? <div class="cm-card-groups">{item.groupLine}</div> : null}
        <div class="cm-card-status">{item.status}</div>
        {pickup ? (
          <p class="cm-card-hint" id={hintId}>
            {T.pickupHint}
          </p>
        ) : null}
      </div>
      {pickup ? (
        <div class="cm-card-actions">
          <button type="button" class="cm-card-ignore" onClick={() => onIgnore(item.key)}>
            {T.ignore}
          </button>
          <button
            type="button"
            class="cm-card-pickup"
            title={T.pickupTitle(item.name)}
            aria-label={T.pickupTitle(item.name)}
            aria-describedby={hintId}
            onClick={() => dial(pickup)}
          >
            {T.pickup}
          </button>
        </div>
      ) : null}
    </li>
  );
}

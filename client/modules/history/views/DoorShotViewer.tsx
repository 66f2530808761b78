// The door-bell pictures of a door call, one at a time; the arrows go round.
import { useEffect, useState } from 'preact/hooks';
import { historyApi } from '../api';
import { HISTORY_TEXTS as T } from '../texts';

export interface DoorShotViewerProps {
  interactionId: number;
  count: number;
  /** "<name> · <day>, <time>" */
  title: string;
  onClose(): void;
  shotUrl?(id: number, n: number): string;
}

export function DoorShotViewer({ interactionId, count, title, onClose, shotUrl = historyApi.doorShotUrl }: DoorShotViewerProps) {
  const [n, setN] = useState(1);
  const step = (d: number) => setN((x) => ((x - 1 + d + count) % count) + 1);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
      else if (e.key === 'ArrowLeft' && count > 1) step(-1);
      else if (e.key === 'ArrowRight' && count > 1) step(1);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [count, onClose]);
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div class="dialog door-shots" role="dialog" aria-modal="true" aria-label={title}>
        <h2>{title}</h2>
        <img src={shotUrl(interactionId, n)} alt={T.door.shot(n)} />
        {count > 1 ? (
          <div class="door-shots-nav">
            <button type="button" onClick={() => step(-1)}>
              {T.door.prev}
            </button>
            <span>{`${n} / ${count}`}</span>
            <button type="button" onClick={() => step(1)}>
              {T.door.next}
            </button>
          </div>
        ) : null}
        <button type="button" class="door-shots-close" onClick={onClose}>
          {T.door.close}
        </button>
      </div>
    </div>
  );
}

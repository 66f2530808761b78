import { useStore } from '../store';
import { offerText, progressText, type UpdateFlow } from '../update-flow';
import { FRAME_TEXTS as T } from './texts';

export function UpdateBanner({ flow }: { flow: UpdateFlow }) {
  const s = useStore(flow.state);
  if (s.phase === 'hidden' || !s.update) return null;
  return (
    <div class="banner banner-update" role="status">
      {s.phase === 'installing' ? (
        <span class="banner-text">{progressText(s.fraction)}</span>
      ) : (
        <>
          <span class="banner-text">{s.phase === 'failed' ? s.error : offerText(s.update)}</span>
          <button type="button" class="banner-action" onClick={() => void flow.install()}>
            {T.updateInstall}
          </button>
          <button type="button" class="banner-close" aria-label={T.updateLater} title={T.updateLater} onClick={() => flow.dismiss()}>
            ×
          </button>
        </>
      )}
    </div>
  );
}

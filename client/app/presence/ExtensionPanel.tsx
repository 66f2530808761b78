// The extension panel of the full layout: favourites, the colleagues'
// extensions with their line states, and the own status. Rows call, or
// during a call hand the call over; its view model holds all of that.
import { useEffect, useId } from 'preact/hooks';
import type { ColleagueRow, ExtensionPanel as PanelModel } from '../../core/presence/extension-panel';
import type { FavouriteContact } from '../../core/presence/favourites';
import type { OwnStatus } from '../../core/presence/texts';
import { PRESENCE_TEXTS as T } from '../../core/presence/texts';
import { useStore, type ReadableStore } from '../../core/store';
import { FavouritesHead } from './FavouritesHead';
import { StatusPicker } from './StatusPicker';
import './presence.css';
import { pure } from '../../core/components/pure';

export interface ExtensionPanelProps {
  model: PanelModel<FavouriteContact>;
  status: ReadableStore<OwnStatus>;
  onChooseStatus(status: OwnStatus): void;
}

/** One person with the line state: the click calls or hands the call over. */
function LineRow({ row, onClick }: { row: Omit<ColleagueRow, 'ext' | 'own' | 'pickupTitle'>; onClick(): void }) {
  return (
    <button type="button" class="ext-row" title={row.tooltip} onClick={onClick}>
      <span class={`pres-dot ${row.className}`} aria-hidden="true" />
      <span class="ext-name">{row.name}</span>
      <span class="ext-number">{row.number}</span>
      <span class="ext-state">{row.label}</span>
    </button>
  );
}

function ExtensionPanelParts({ model, status, onChooseStatus }: ExtensionPanelProps) {
  useEffect(() => model.start(), [model]);
  const s = useStore(model.state);
  const id = useId();
  return (
    <aside class="ext-panel" aria-label={T.extensions}>
      {s.transferring ? (
        <p class="ext-hint" role="status">
          {T.transferHint}
        </p>
      ) : null}
      <section class="ext-section" aria-labelledby={`${id}-fav`}>
        <FavouritesHead model={model} state={s} headingId={`${id}-fav`} />
        {s.favourites.length === 0 ? (
          <p class="ext-empty">{T.noFavourites}</p>
        ) : (
          <ul class="ext-list">
            {s.favourites.map((r) => (
              <li key={r.key} class="ext-item">
                <LineRow row={r} onClick={() => model.activateFavourite(r.id)} />
                {s.editing ? (
                  <button type="button" class="ext-tool" title={T.removeFavourite} aria-label={`${T.removeFavourite}: ${r.name}`} onClick={() => model.removeFavourite(r.id)}>
                    ×
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        )}
      </section>
      <section class="ext-section" aria-labelledby={`${id}-ext`}>
        <div class="ext-heading">
          <h2 id={`${id}-ext`}>{T.extensions}</h2>
        </div>
        {s.colleagues.length === 0 ? (
          <p class="ext-empty">{T.noColleagues}</p>
        ) : (
          <ul class="ext-list">
            {s.colleagues.map((r) => (
              <li key={r.key} class={r.own ? 'ext-item ext-own' : 'ext-item'}>
                <LineRow row={r} onClick={() => model.activateColleague(r.ext)} />
                {r.pickupTitle ? (
                  <button type="button" class="ext-tool ext-pickup" title={r.pickupTitle} aria-label={r.pickupTitle} onClick={() => model.pickup(r.ext)}>
                    ⤵
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        )}
      </section>
      <section class="ext-section" aria-labelledby={`${id}-own`}>
        <div class="ext-heading">
          <h2 id={`${id}-own`} title={T.ownSectionTitle}>
            {T.ownSection}
          </h2>
        </div>
        <StatusPicker status={status} onChoose={onChooseStatus} />
      </section>
    </aside>
  );
}

// Drawn again by their own stores; the main screen hands them the same props on every call change.
export const ExtensionPanel = pure(ExtensionPanelParts);

// The "Kameras" pane: the company's cameras as a grid of tiles whose pictures
// refresh staggered, and one camera large with its live picture.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ModuleViewProps } from '../../core/frame/module-descriptor';
import { useStore } from '../../core/store';
import type { CameraRecord } from './api';
import type { CameraList } from './camera-list';
import type { PageVisibility } from './camera-picture';
import { CameraImage } from './CameraImage';
import { cameraList } from './cameras';
import { CAMERA_TEXTS as T } from './view-texts';
import './cameras.css';

/** Tiles load one after another rather than all in the same moment. */
export const TILE_STAGGER_MS = 400;
export const DETAIL_DELAY_MS = 3_000;

export interface CamerasViewProps extends Partial<ModuleViewProps> {
  list?: CameraList;
  page?: PageVisibility;
}

const pictureText = (c: CameraRecord) => c.name || T.pictureText;

export function CamerasView({ list = cameraList, page }: CamerasViewProps) {
  const { cameras } = useStore(list.state);
  const [chosen, setChosen] = useState<CameraRecord | null>(null);
  const grid = useRef<HTMLDivElement>(null);
  const backTo = useRef<CameraRecord['id'] | null>(null);

  // Back on the grid, the keyboard goes on from the tile it left.
  useEffect(() => {
    if (chosen || backTo.current === null) return;
    const id = String(backTo.current);
    backTo.current = null;
    [...(grid.current?.querySelectorAll<HTMLElement>('[data-camera-id]') ?? [])].find((el) => el.dataset.cameraId === id)?.focus();
  }, [chosen]);

  // A refresh updates the open camera; one that has left the list stays as it was remembered.
  const current = chosen ? (cameras.find((c) => c.id === chosen.id) ?? chosen) : null;

  return (
    <section class="cams-view" aria-labelledby="cams-heading">
      <header class="cams-head cams-bar">
        <h2 id="cams-heading">{T.heading}</h2>
        <span class="cams-count">{T.count(cameras.length)}</span>
        <button type="button" onClick={() => void list.refresh()}>
          {T.refresh}
        </button>
      </header>
      {current ? (
        <CameraDetail
          camera={current}
          page={page}
          onBack={() => {
            backTo.current = current.id;
            setChosen(null);
          }}
        />
      ) : (
        <>
          {cameras.length === 0 ? (
            <p class="cams-empty">{T.empty}</p>
          ) : (
            <>
              <div class="cams-grid" ref={grid}>
                {cameras.map((c, i) => (
                  <button type="button" key={c.id} class="cams-tile" title={c.name} data-camera-id={String(c.id)} onClick={() => setChosen(c)}>
                    <CameraImage token={c.access_token} alt={pictureText(c)} offsetMs={i * TILE_STAGGER_MS} page={page} />
                    <span class="cams-tile-name">{c.name}</span>
                    {c.offline ? (
                      <span class="cams-offline" title={T.offlineTitle}>
                        {T.offlineMark}
                      </span>
                    ) : null}
                  </button>
                ))}
              </div>
              <p class="cams-note">{T.note}</p>
            </>
          )}
        </>
      )}
    </section>
  );
}

function CameraDetail({ camera, page, onBack }: { camera: CameraRecord; page?: PageVisibility; onBack(): void }) {
  const [live, setLive] = useState(true);
  const back = useRef<HTMLButtonElement>(null);
  const leave = useRef(onBack);
  leave.current = onBack;
  useEffect(() => {
    back.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') leave.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  const hasStream = !!camera.has_stream;
  const linked = camera.linked_intercom_number;
  return (
    <div class="cams-detail">
      <div class="cams-detail-head">
        <button type="button" ref={back} onClick={onBack}>
          {T.back}
        </button>
        <h3>{camera.name}</h3>
        {hasStream ? (
          <button type="button" class="cams-live" aria-pressed={live} title={live ? T.liveOnTitle : T.liveOffTitle} onClick={() => setLive((v) => !v)}>
            {live ? T.liveOn : T.liveOff}
          </button>
        ) : null}
      </div>
      <div class="cams-detail-picture">
        <CameraImage token={camera.access_token} alt={pictureText(camera)} stream={live && hasStream} delayMs={DETAIL_DELAY_MS} page={page} />
      </div>
      <p class="cams-detail-line">
        {linked ? T.doorStation(linked) : T.camera}
        {camera.offline ? T.offlineLine : ''}
      </p>
    </div>
  );
}

// The widget's own styles (FullCalendar brings its own): one style element per
// page, added at the first mount. Colours follow the page's theme variables
// where it has them.
const CSS = `
.orvocal { display: flex; flex-direction: column; gap: 6px; height: 100%; min-height: 420px; }
/* FullCalendar's own colours assume a light page: take the page's where it has them (dark theme). */
.orvocal .fc {
  --fc-page-bg-color: var(--card, #fff);
  --fc-neutral-bg-color: rgba(127, 127, 127, 0.16);
  --fc-list-event-hover-bg-color: rgba(127, 127, 127, 0.2);
  --fc-border-color: var(--line, #ddd);
  --fc-today-bg-color: rgba(245, 158, 11, 0.12);
}
.orvocal .fc .fc-list-day-cushion, .orvocal .fc .fc-list-table td { color: inherit; }
/* "Ganztägig" in full: the axis is sized to its widest label. */
.orvocal .fc .fc-timegrid-axis-cushion { max-width: none; }
.orvocal__cal { flex: 1 1 auto; min-height: 0; }
.orvocal__notice { margin: 0; padding: 6px 10px; border-radius: 6px; background: rgba(220, 38, 38, 0.12); color: var(--error, #b91c1c); }
/* Entry colours with text that stays readable (FullCalendar's blue under white text is too faint). */
.orvocal .fc { --fc-event-bg-color: #1d5fb0; --fc-event-border-color: #1d5fb0; --fc-event-text-color: #fff; }
.orvocal .fc-event.orvocal__birthday { background: #f59e0b; border-color: #f59e0b; }
.orvocal .fc-event.orvocal__birthday, .orvocal .fc-event.orvocal__birthday .fc-event-main { color: #1f1300; }
.orvocal__ov {
  position: fixed; inset: 0; z-index: 50; background: rgba(0, 0, 0, 0.4);
  display: flex; align-items: center; justify-content: center; padding: 16px;
}
.orvocal__dialog {
  width: min(460px, 100%); max-height: 90vh; overflow: auto; display: flex; flex-direction: column; gap: 10px;
  background: var(--card, #fff); color: var(--fg, #111); border-radius: 12px; padding: 20px; box-shadow: 0 10px 40px rgba(0, 0, 0, 0.3);
}
.orvocal__dialog h3 { margin: 0; font-size: 1.05rem; }
.orvocal__field { display: flex; flex-direction: column; gap: 4px; flex: 1 1 0; }
.orvocal__field input, .orvocal__field textarea {
  padding: 7px 9px; border: 1px solid var(--line, #ccc); border-radius: 8px; background: transparent; color: inherit; font: inherit;
}
.orvocal__row { display: flex; gap: 10px; flex-wrap: wrap; }
.orvocal__check { display: flex; gap: 6px; align-items: center; }
.orvocal__hint { margin: 0; color: var(--muted, #666); }
.orvocal__error { margin: 0; color: var(--error, #b91c1c); }
.orvocal__buttons { display: flex; justify-content: flex-end; gap: 8px; }
.orvocal__buttons button {
  padding: 8px 12px; border: 1px solid var(--line, #ccc); border-radius: 8px; background: transparent; color: inherit; cursor: pointer;
}
.orvocal__buttons .orvocal__primary { background: var(--accent, #2563eb); border-color: var(--accent, #2563eb); color: #fff; }
.orvocal__buttons .orvocal__delete { margin-right: auto; color: var(--error, #b91c1c); }
`;

export function injectStyles(): void {
  if (document.getElementById('orvocal-styles')) return;
  const style = document.createElement('style');
  style.id = 'orvocal-styles';
  style.textContent = CSS;
  document.head.append(style);
}

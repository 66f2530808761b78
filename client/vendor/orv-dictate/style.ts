// The look of `attach`: injected once per page, so the script needs no
// stylesheet of its own and works on any page.

export const STYLE_ID = 'orv-dic-css';

export const STYLE_SHEET = `
.orv-dic-wrap{position:relative;display:block}
.orv-dic-btn{position:absolute;top:6px;right:6px;width:30px;height:30px;padding:0;margin:0;border:1px solid rgba(0,0,0,.15);border-radius:50%;background:#fff;color:#444;cursor:pointer;display:flex;align-items:center;justify-content:center;z-index:2;box-shadow:0 1px 2px rgba(0,0,0,.15)}
.orv-dic-btn:hover{color:#000;border-color:rgba(0,0,0,.35)}
.orv-dic-btn:focus-visible{outline:2px solid #2563eb;outline-offset:2px}
.orv-dic-btn svg{width:16px;height:16px;display:block}
.orv-dic-btn.listening{background:#dc2626;border-color:#dc2626;color:#fff;animation:orvDicPulse 1.2s ease-in-out infinite}
.orv-dic-hint{position:absolute;top:12px;right:42px;font:12px/1.2 system-ui,sans-serif;color:#dc2626;pointer-events:none;z-index:2}
@keyframes orvDicPulse{0%{box-shadow:0 0 0 0 rgba(220,38,38,.55)}70%{box-shadow:0 0 0 9px rgba(220,38,38,0)}100%{box-shadow:0 0 0 0 rgba(220,38,38,0)}}
`;

export const MIC_ICON =
  '<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path fill="currentColor" d="M12 14a3 3 0 0 0 3-3V5a3 3 0 0 0-6 0v6a3 3 0 0 0 3 3zm5-3a5 5 0 0 1-10 0H5a7 7 0 0 0 6 6.92V21h2v-3.08A7 7 0 0 0 19 11h-2z"/></svg>';

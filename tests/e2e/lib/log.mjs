// The host's log line: [YYYY-MM-DD][HH:MM:SS][LEVEL][target] message
export const LOG_LINE = /^\[(\d{4})-(\d{2})-(\d{2})\]\[(\d{2}):(\d{2}):(\d{2})\]\[(INFO|WARN|ERROR|DEBUG|TRACE)\]\[([A-Za-z_][\w:]*)\] (.*)$/;

/** Parses one line; null when it does not have the form. The time is local time. */
export function parseLogLine(line) {
  const m = LOG_LINE.exec(line);
  if (!m) return null;
  const [, y, mo, d, h, mi, s, level, target, message] = m;
  const when = new Date(+y, +mo - 1, +d, +h, +mi, +s);
  // Rejects impossible dates and times (Date rolls 2026-13-40 over silently).
  const valid = when.getFullYear() === +y && when.getMonth() === +mo - 1 && when.getDate() === +d
    && when.getHours() === +h && when.getMinutes() === +mi && when.getSeconds() === +s;
  return valid ? { when, level, target, message } : null;
}

// Shows the host version the window was opened with, so a support call can read it off.
const v = new URLSearchParams(location.search).get('v');
document.getElementById('version').textContent = v ? 'Version ' + v : '';

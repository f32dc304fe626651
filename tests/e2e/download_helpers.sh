# download_helpers.sh: the servers of the download tests (sourced after
# e2e.sh). Every server listens on 127.0.0.1 only, on a port it picks, and is
# stopped when the script ends, whatever the outcome.
#
#   dl_start_servers ROOT   HTTP, HTTPS (a certificate made here) and FTP over
#                           ROOT; ports in DL_HTTP, DL_HTTPS, DL_FTP, requests
#                           logged to DL_LOG; the certificate is DL_CERT_DER;
#                           their own output in $E2E_DIR/servers.out
#   dl_trust_certificate    makes the certificate a trusted root of the prefix
#   dl_closed_port          a port on 127.0.0.1 that nothing listens on
#   dl_requested PATTERN    true when a logged request matches PATTERN

DL_PYTHON=/usr/bin/python3  # Debian's, which has python3-pyftpdlib
DL_PIDS=()

dl_stop_servers() {
  local pid
  for pid in "${DL_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${DL_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  DL_PIDS=()
}


dl_wait_port() { # PORTFILE PID
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    [ -s "$1" ] && { cat "$1"; return 0; }
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  echo "e2e: a download server did not start" >&2
  return 1
}

dl_start_servers() {
  local root=$1 certs=$E2E_DIR/certs out=$E2E_DIR/servers.out
  # Set after e2e_begin's: the servers go before the prefix's shutdown,
  # which keeps the script's exit status.
  trap 'dl_status=$?; dl_stop_servers; (exit $dl_status); e2e_shutdown' EXIT
  DL_LOG=$E2E_DIR/requests.log
  : >"$DL_LOG"
  mkdir -p "$certs"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost" \
    -keyout "$certs/key.pem" -out "$certs/cert.pem" 2>/dev/null || return 1
  openssl x509 -in "$certs/cert.pem" -outform der -out "$certs/cert.der" || return 1
  DL_CERT_DER=$certs/cert.der
  local server=$E2E_SOURCE/download_server.py
  "$DL_PYTHON" "$server" http "$root" "$E2E_DIR/http.port" "$DL_LOG" </dev/null >>"$out" 2>&1 &
  DL_PIDS+=($!)
  DL_HTTP=$(dl_wait_port "$E2E_DIR/http.port" $!) || return 1
  "$DL_PYTHON" "$server" http "$root" "$E2E_DIR/https.port" "$DL_LOG" "$certs/cert.pem" "$certs/key.pem" \
    </dev/null >>"$out" 2>&1 &
  DL_PIDS+=($!)
  DL_HTTPS=$(dl_wait_port "$E2E_DIR/https.port" $!) || return 1
  "$DL_PYTHON" "$server" ftp "$root" "$E2E_DIR/ftp.port" "$DL_LOG" </dev/null >>"$out" 2>&1 &
  DL_PIDS+=($!)
  DL_FTP=$(dl_wait_port "$E2E_DIR/ftp.port" $!) || return 1
}

dl_trust_certificate() {
  "$E2E_WINE" "$(e2e_winpath "$E2E_BUILD/tests/e2e_trust_root.exe")" "$(e2e_winpath "$DL_CERT_DER")" </dev/null \
    >"$E2E_DIR/trust.out" 2>&1
}

dl_closed_port() {
  "$DL_PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

dl_requested() { grep -qE -- "$1" "$DL_LOG"; }

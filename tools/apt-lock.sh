# Sourced by the scripts that call apt-get: waits while another apt-get or dpkg (an unattended
# upgrade, a second terminal) holds the package manager's locks, saying so once, for up to
# ten minutes. apt-get itself would fail at once on the lists lock and wait silently on dpkg's.
#   apt_lock_wait <name to say> [command prefix, e.g. sudo]
apt_lock_paths=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)
apt_lock_timeout=600

# The holder of the first of the locks that is held, as "name (PID n)", or nothing. lslocks
# (util-linux) sees dpkg's fcntl locks as well as flock's.
apt_lock_holder() {
  "$@" lslocks -n -r -o PID,COMMAND,PATH 2>/dev/null |
    awk -v paths="${apt_lock_paths[*]}" '
      BEGIN { n = split(paths, p, " "); for (i = 1; i <= n; i++) want[p[i]] = 1 }
      ($3 in want) { print $2 " (PID " $1 ")"; exit }'
}

apt_lock_wait() {
  local name=$1 holder waited=0
  shift
  while holder=$(apt_lock_holder "$@") && [[ -n $holder ]]; do
    if ((waited == 0)); then
      echo "$name: waiting for the package manager's lock, held by $holder" \
        "(up to $((apt_lock_timeout / 60)) minutes)" >&2
    fi
    if ((waited >= apt_lock_timeout)); then
      echo "$name: the package manager's lock is still held by $holder; try again later" >&2
      return 1
    fi
    sleep 1
    waited=$((waited + 1))
  done
}

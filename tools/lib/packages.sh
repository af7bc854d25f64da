# The Debian package names in package lists (one or more per line, '#'
# starts a comment), one per line, each once. Source it, then:
#   package_names LIST...
package_names() {
  cat "$@" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u
}

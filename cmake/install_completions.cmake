# Runs at install time: puts each shell's completion script where that shell finds it on Debian
# without any set-up, for the prefix being installed. bash-completion reads
# <prefix>/share/bash-completion/completions for /usr and /usr/local alike; zsh reads
# /usr/share/zsh/vendor-completions and /usr/local/share/zsh/site-functions; fish reads
# /usr/share/fish/vendor_completions.d but nothing under /usr/local, so a /usr/local install
# gives fish its script in the administrator's /etc/fish/completions. Other prefixes get the
# conventional places below the prefix, which a shell reads once told about them.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(share "${prefix}/${OXLEN_DATADIR}")
if(prefix STREQUAL "/usr")
  set(zsh_dir "${share}/zsh/vendor-completions")
else()
  set(zsh_dir "${share}/zsh/site-functions")
endif()
if(prefix STREQUAL "/usr/local")
  set(fish_dir "/etc/fish/completions")
else()
  set(fish_dir "${share}/fish/vendor_completions.d")
endif()
foreach(entry "bash;${share}/bash-completion/completions;oxlen-console"
              "zsh;${zsh_dir};_oxlen-console"
              "fish;${fish_dir};oxlen-console.fish")
  list(GET entry 0 shell)
  list(GET entry 1 dir)
  list(GET entry 2 name)
  file(INSTALL DESTINATION "${dir}" TYPE FILE RENAME "${name}"
    FILES "${OXLEN_COMPLETION_DIR}/oxlen-console.${shell}")
endforeach()

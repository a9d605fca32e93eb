# The data directory of the installed program: $XDG_DATA_HOME/jahresbote, or
# ~/.local/share/jahresbote when XDG_DATA_HOME is unset, empty or relative (the XDG base directory
# rules say to use the default then). This one rule serves the launcher, which has it written into
# itself at install time, and jahresbote-ansage, which has it built in and runs it with /bin/sh
# when its working directory holds no EREIGNIS.DAT. jb_find_data_dir sets jb_data_dir; it fails
# when the default is needed and HOME is not an absolute path.
jb_find_data_dir() {
  jb_data_home=${XDG_DATA_HOME:-}
  case $jb_data_home in
    /*) ;;
    *) jb_data_home= ;;
  esac
  if [ -z "$jb_data_home" ]; then
    case ${HOME:-} in
      /*) jb_data_home=${HOME%/}/.local/share ;;
      *) return 1 ;;
    esac
  fi
  jb_data_dir=${jb_data_home%/}/jahresbote
}

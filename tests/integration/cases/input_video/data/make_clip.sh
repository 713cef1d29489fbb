#!/usr/bin/env bash
# The clip the run plays, under the odd name the script gives it.
name='clips/it'"'"'s "a") print("injected") --.ogv'
"$YORV_CLIPGEN" "cinematics/$name.avi" 32 32 10 ff0000:5

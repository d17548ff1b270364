package Other is
   pragma Elaborate_Body;
   Counter : Integer := 11;
   Total : Integer := 100;
end Other;
